#pragma once

#include "base/LaunchOptions.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Defaults;
class Model;
class Plugins;

// The check groups of the self-check run and the places they take in it.
//
// A subsystem adds its checks by registering a group for its step, in
// Tests.cpp (the groups of testV5 and dockTests) or V1Tests.cpp (the isolated
// groups), whose names the fatal-error lines carry:
//
//     const selfcheck::Group canvasPlane(selfcheck::Step::CanvasPlane, [](selfcheck::Run&) { … });
//
// (A file of its own would not reach the program: the linker takes an object of
// the static library only when something refers to it, and nothing refers to a
// registration.) The frame runs the steps in the order below and a step without
// a group prints nothing. Several groups of one step run in the order they were registered.
namespace selfcheck {

enum class Step {
    // testV5
    LocalizedSearch,
    FileIndex,
    BaseCommands,
    PluginDiscovery,
    Tracker,
    // dockTests
    QuestionParser,
    DockMenuCommands,
    SearchEdges,
    DockShortcuts,
    DockSlotGeometry,
    // isolatedTests, before the test folder exists
    NativeGrid,
    WheelPan,
    CanvasPlane,
    NativeCanvas,
    VoiceInput,
    Cleaner,
    Slack,
    // isolatedTests, with the test folder and suite
    DockAndPlugins,
    QuickActionRouting,
    // isolatedTests, after the folder check of the global registry
    NativeCommands,
    Navigation,
    CataloguePackages,
    ScriptFixtures,
    Stress,
    Calculator,
};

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
    void add(Step step, GroupFunction function);
    // Runs the groups of one step; an error they throw passes through.
    void run(Step step, Run& run) const;
    bool has(Step step) const;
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
    Group(Step step, GroupFunction function) { Groups::builtIn().add(step, std::move(function)); }
};

} // namespace selfcheck
