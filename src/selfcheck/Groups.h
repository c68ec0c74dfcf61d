#pragma once

#include "base/LaunchOptions.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Defaults;
class Model;
class Plugins;

// The check groups of the self-check run and the places they take in it.
//
// The frame runs the steps of `order()`, in that order, in the three group
// functions testV5, dockTests and isolatedTests. The folder a check belongs to
// registers its group for its step from its own files:
//
//     const selfcheck::Group tracker("Tracker", [](selfcheck::Run& run) { … });
//
// A step without a group prints nothing; several groups of one step run in the
// order they were registered. A step outside the order stops the program at start.
namespace selfcheck {

// The parts of the run: testV5, dockTests, and isolatedTests before its test
// folder exists, with the folder and suite, and after the folder check of the
// global registry.
enum class Phase { TestV5, DockTests, Isolated, IsolatedWithFolder, IsolatedChecked };

using Step = QString;

// Every step, in run order, with its part of the run.
const std::vector<std::pair<Step, Phase>>& order();
// The steps of one part, in run order.
std::vector<Step> stepsOf(Phase phase);

// What the frame hands to every group.
struct Run {
    LaunchOptions options;
    // The global registry (in this mode on a throw-away folder of its own).
    Plugins* global = nullptr;
    // The application's panel model, shared by the groups.
    Model* model = nullptr;

    // During testV5: the throw-away folder and suite of the plug-in discovery and
    // tracker checks, removed again when testV5 ends.
    QString scratchFolder;
    std::shared_ptr<Defaults> scratchSuite;

    // From DockAndPlugins on: the throw-away test folder and its settings suite.
    QString folder;
    std::shared_ptr<Defaults> suite;
    // From NativeCommands on: the combined registry on folder + "/all".
    std::unique_ptr<Plugins> all;
    // Set by the script fixtures for the stress timing: the registry on
    // folder + "/scripts".
    std::unique_ptr<Plugins> scripts;

    Run();
    ~Run();
    Run(Run&&) noexcept;
    Run& operator=(Run&&) noexcept;

    bool stress() const { return options.stress; }
};

using GroupFunction = std::function<void(Run&)>;

class Groups {
public:
    void add(const Step& step, GroupFunction function);
    // Runs the groups of one step; an error they throw passes through. A failed
    // expectation in them names the file of the step's group function ("Tests"
    // for testV5 and dockTests, "V1Tests" for isolatedTests).
    void run(const Step& step, Run& run) const;
    bool has(const Step& step) const;
    // The steps that have a group, in run order.
    std::vector<Step> steps() const;

    // The groups the program was built with.
    static Groups& builtIn();

private:
    std::vector<std::pair<Step, GroupFunction>> groups_;
};

// The whole run over `groups`: testV5, dockTests, isolatedTests. Returns the exit
// status (0, or 1 after printing "Test fehlgeschlagen" and the thrown error).
int runChecks(const Groups& groups, Run& run);

// Registers a group of the program at static initialisation.
struct Group {
    Group(const char* step, GroupFunction function)
    {
        Groups::builtIn().add(QString::fromUtf8(step), std::move(function));
    }
};

} // namespace selfcheck
