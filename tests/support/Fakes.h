#pragma once

#include "agents/ConversationBook.h"
#include "agents/QuarnQuestions.h"
#include "agents/QuarnUpdates.h"
#include "base/Steps.h"
#include "canvas/CanvasDesktop.h"
#include "dock/DockLease.h"
#include "dock/PinController.h"
#include "dock/ShelfController.h"
#include "mail/CalendarStore.h"
#include "mail/MailInbox.h"
#include "slack/SlackConnection.h"
#include "slack/SlackControls.h"
#include "tiling/TilingSession.h"
#include "tools/FanSession.h"
#include "tools/QuickTools.h"
#include "tools/Tracker.h"
#include "voice/VoiceController.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Model;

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

// The fakes: each records the calls the tests look at, then does what the
// stand-in does, so that the panel and the shell see the same behaviour.

class FakeConversationBook : public ConversationBook {
public:
    explicit FakeConversationBook(CallLog& log);
    void restore() override;
    void save() override;
    void shutdown() override;
    void refreshAgents(const QList<Chat>& chats) override;
    void detachAgents() override;
    void send(Model& model) override;
    void loadProfiles(Model& model) override;
    void chooseModel(Model& model, const Record& profile) override;

private:
    CallLog& log_;
};

// The event stream without a process: it only follows the "quarn" plug-in, and a
// refresh only marks the sessions as listed. Tests of the stream itself use the
// real QuarnUpdates.
class FakeQuarnUpdates : public QuarnUpdates {
public:
    FakeQuarnUpdates(CallLog& log, Model& model);
    void configure() override;
    void stop() override;
    bool running() const override { return running_; }
    void updateChats(Model& model) override;

private:
    CallLog& log_;
    bool running_ = false;
};

class FakeQuarnQuestions : public QuarnQuestions {
public:
    explicit FakeQuarnQuestions(CallLog& log)
        : log_(log)
    {
    }
    void reset() override;

private:
    CallLog& log_;
};

class FakeShelfStrip : public ShelfStrip {
public:
    explicit FakeShelfStrip(CallLog& log)
        : log_(log)
    {
    }
    void exitSoon() override;
    void populate() override;

private:
    CallLog& log_;
};

class FakeDockLease : public DockLease {
public:
    explicit FakeDockLease(CallLog& log)
        : log_(log)
    {
    }
    void restore(bool restartNow) override;

private:
    CallLog& log_;
};

// The own dock, with fakes of its question list and its lease.
class FakeShelf : public ShelfController {
public:
    explicit FakeShelf(CallLog& log);
    // true: resume() brings the own dock back, as a built dock would after a quit
    // with it on; otherwise resume() does what the stand-in does.
    bool resumes = false;
    bool resume() override;
    void stop() override;
    void syncPlugin() override;
    void updateQuery() override;
    void endSearch() override;
    void closeStack() override;
    void updateQuestionLayout() override;
    void updateToolBadges() override;
    void showNotice(Card* card, const std::optional<QString>& sender, const QImage& photo) override;
    void endNotice(std::optional<QUuid> ifID, bool immediate) override;

private:
    CallLog& log_;
};

class FakePin : public PinController {
public:
    explicit FakePin(CallLog& log)
        : log_(log)
    {
    }
    void open() override;
    void resume() override;
    void cleanup() override;

private:
    CallLog& log_;
};

class FakeTiling : public TilingSession {
public:
    explicit FakeTiling(CallLog& log);
    void key(quint32 id) override;
    void stop(bool wait) override;

private:
    CallLog& log_;
};

class FakeVoice : public VoiceController {
public:
    explicit FakeVoice(CallLog& log);
    void key(quint32 id, bool down) override;
    void configure(bool on) override;
    void cancel() override;

private:
    CallLog& log_;
};

class FakeCalendar : public CalendarStore {
public:
    explicit FakeCalendar(CallLog& log);
    void refresh(Model& model, bool ask, bool localOnly) override;
    void refreshIfNeeded(Model& model) override;

private:
    CallLog& log_;
};

class FakeMail : public MailInbox {
public:
    explicit FakeMail(CallLog& log);
    void load(Model& model, bool accountsOnly, std::optional<QStringList> from) override;
    void clear() override;

private:
    CallLog& log_;
};

class FakeCanvasDesktop : public CanvasDesktop {
public:
    explicit FakeCanvasDesktop(CallLog& log);
    void stop(bool wait) override;

private:
    CallLog& log_;
};

class FakeCanvasController : public CanvasController {
public:
    explicit FakeCanvasController(CallLog& log);
};

// Keeps every channel load for the test to answer.
class FakeSlack : public SlackConnection {
public:
    explicit FakeSlack(CallLog& log);
    void clearSession() override;
    void channels(std::function<void()> loading, std::function<void(SlackChannels)> done) override;
    void open(Model& model, const SlackRoom& room) override;

    // Channel loads waiting for their answer, oldest first.
    QList<std::pair<std::function<void()>, std::function<void(SlackChannels)>>> loads;

private:
    CallLog& log_;
};

class FakeSlackTimeline : public SlackTimeline {
public:
    FakeSlackTimeline(CallLog& log, SlackRoom room)
        : SlackTimeline(std::move(room))
        , log_(log)
    {
    }
    void fetch(SlackInbox& inbox, bool older, bool background) override;
    void send(SlackInbox& inbox) override;

private:
    CallLog& log_;
};

class FakeSlackControls : public SlackControls {
public:
    explicit FakeSlackControls(CallLog& log, QWidget* parent = nullptr)
        : SlackControls(parent)
        , log_(log)
    {
    }
    void pasteToken() override;

private:
    CallLog& log_;
};

class FakeFans : public FanSession {
public:
    explicit FakeFans(CallLog& log);
    void refresh(Model& model) override;
    void stop() override;

private:
    CallLog& log_;
};

class FakeCleaner : public KeyboardCleaner {
public:
    explicit FakeCleaner(CallLog& log);
    void stop() override;

private:
    CallLog& log_;
};

// Made after its controllers (its creation steps run first), as the hub is.
class FakeQuickTools : public QuickTools {
public:
    explicit FakeQuickTools(CallLog& log);
    void reconcile() override;
    void sleepAgain() override;
    bool capture() override;
    void loadAudio(Model& model) override;

private:
    CallLog& log_;
};

class FakeTracker : public Tracker {
public:
    FakeTracker(CallLog& log, Defaults& store);
    void finish() override;
    QList<Row> rows(Model& model, const QString& text) override;

private:
    CallLog& log_;
};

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
// puts the features' steps back when it goes. The dock controllers are not the
// model's: a test shell or the application gets a FakeShelf and a FakePin.
class FeatureFakes {
public:
    explicit FeatureFakes(CallLog& log);
    FeatureFakes(const FeatureFakes&) = delete;
    FeatureFakes& operator=(const FeatureFakes&) = delete;

    // Records the model's file-search queue ("OperationQueue <label>") when the
    // model has made it. Each fake creation step asks first, so a queue made
    // before a feature object would be recorded before that object.
    void noteQueue(const Model& model);

private:
    CallLog& log_;
    std::vector<std::unique_ptr<StepOverride<Model&>>> model_;
    std::vector<std::unique_ptr<StepOverride<QuickTools&>>> tools_;
};
