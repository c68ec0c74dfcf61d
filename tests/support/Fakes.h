#pragma once

#include "base/Steps.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Model;
class QuickTools;

// What the fakes of the feature services were asked, in order, as
// "Service.method argument" ("ShelfController.stop", "VoiceController.key 7 1",
// "Model.refreshCalendar local" for the model's members that forward to a
// feature object). One log is shared by every fake of a test. Main thread.
class CallLog {
public:
    void add(const QString& call) { calls_.append(call); }
    // Forgets what was recorded: the next take() returns the calls from here on.
    void listen() { calls_.clear(); }
    QStringList take() { return std::exchange(calls_, {}); }

private:
    QStringList calls_;
};

// The fakes of the feature services, one file per folder below support/
// (support/dock/DockFakes.h, …): each records the calls the tests look at, then
// does what the stand-in does, so that the panel and the shell see the same
// behaviour.

// Provides a step again for as long as it lives, then puts back what was there.
template <class... Args> class StepOverride {
public:
    StepOverride(Steps<Args...>& steps, QString name, std::function<void(Args...)> work)
        : steps_(steps)
        , name_(std::move(name))
        , original_(steps.provided(name_))
    {
        steps_.provide(name_, std::move(work));
    }
    ~StepOverride() { steps_.provide(name_, std::move(original_)); }
    StepOverride(const StepOverride&) = delete;
    StepOverride& operator=(const StepOverride&) = delete;

    const std::function<void(Args...)>& original() const { return original_; }

private:
    Steps<Args...>& steps_;
    QString name_;
    std::function<void(Args...)> original_;
};

// While it lives, every model and tool hub made gets the fakes as its feature
// objects: it provides the creation steps of Model and QuickTools again, doing
// what the features' own steps do with a fake in place of the real object, and
// puts the features' steps back when it goes. Each folder's fakes say which
// steps they take over, from their own file:
//
//     const FakesRegistration mailFakes([](FeatureFakes& fakes, CallLog& log) {
//         fakes.model("mail", [&log](Model& m) { m.mail = makeOwned<MailInbox, FakeMail>(log); });
//     });
class FeatureFakes {
public:
    using Installer = std::function<void(FeatureFakes& fakes, CallLog& log)>;
    // A folder's fakes, at static initialisation; every FeatureFakes runs them all.
    static void add(Installer installer);

    explicit FeatureFakes(CallLog& log);
    FeatureFakes(const FeatureFakes&) = delete;
    FeatureFakes& operator=(const FeatureFakes&) = delete;

    // Provides the model's creation step `name` (the tool hub's) again, for as
    // long as these fakes live.
    void model(const char* name, std::function<void(Model&)> make);
    void tools(const char* name, std::function<void(QuickTools&)> make);

    // Records the model's file-search queue ("OperationQueue <label>") when the
    // model has made it. Each fake creation step asks first, so a queue made
    // before a feature object would be recorded before that object.
    void noteQueue(const Model& model);

private:
    CallLog& log_;
    std::vector<std::unique_ptr<StepOverride<Model&>>> model_;
    std::vector<std::unique_ptr<StepOverride<QuickTools&>>> tools_;
};

// Registers a folder's fakes at static initialisation.
struct FakesRegistration {
    explicit FakesRegistration(FeatureFakes::Installer installer) { FeatureFakes::add(std::move(installer)); }
};
