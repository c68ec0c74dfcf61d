#include "support/Fakes.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/OperationQueue.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

FakeConversationBook::FakeConversationBook(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("ConversationBook"));
}
void FakeConversationBook::restore()
{
    log_.add(QStringLiteral("ConversationBook.restore"));
    ConversationBook::restore();
}
void FakeConversationBook::save()
{
    log_.add(QStringLiteral("ConversationBook.save"));
    ConversationBook::save();
}
void FakeConversationBook::shutdown()
{
    log_.add(QStringLiteral("ConversationBook.shutdown"));
    ConversationBook::shutdown();
}
void FakeConversationBook::refreshAgents(const QList<Chat>& chats)
{
    log_.add(QStringLiteral("ConversationBook.refreshAgents"));
    ConversationBook::refreshAgents(chats);
}
void FakeConversationBook::detachAgents()
{
    log_.add(QStringLiteral("ConversationBook.detachAgents"));
    ConversationBook::detachAgents();
}
void FakeConversationBook::send(Model& model)
{
    log_.add(QStringLiteral("ConversationBook.send"));
    ConversationBook::send(model);
}
void FakeConversationBook::loadProfiles(Model& model)
{
    log_.add(QStringLiteral("Model.loadProfiles"));
    ConversationBook::loadProfiles(model);
}
void FakeConversationBook::chooseModel(Model& model, const Record& profile)
{
    log_.add(QStringLiteral("Model.chooseModel ") + profile.id);
    ConversationBook::chooseModel(model, profile);
}

FakeQuarnUpdates::FakeQuarnUpdates(CallLog& log, Model& model)
    : QuarnUpdates(model)
    , log_(log)
{
    log_.add(QStringLiteral("QuarnUpdates"));
}
void FakeQuarnUpdates::configure()
{
    log_.add(QStringLiteral("QuarnUpdates.configure"));
    running_ = plugins().enabled(QStringLiteral("quarn"));
}
void FakeQuarnUpdates::stop()
{
    log_.add(QStringLiteral("QuarnUpdates.stop"));
    running_ = false;
}
void FakeQuarnUpdates::updateChats(Model& model)
{
    log_.add(QStringLiteral("Model.updateChats"));
    if (model.listener)
        return;
    model.loadedChats = true;
}

void FakeQuarnQuestions::reset()
{
    log_.add(QStringLiteral("QuarnQuestions.reset"));
    QuarnQuestions::reset();
}

void FakeShelfStrip::exitSoon()
{
    log_.add(QStringLiteral("ShelfStrip.exitSoon"));
    ShelfStrip::exitSoon();
}
void FakeShelfStrip::populate()
{
    log_.add(QStringLiteral("ShelfStrip.populate"));
    ShelfStrip::populate();
}

void FakeDockLease::restore(bool restartNow)
{
    log_.add(restartNow ? QStringLiteral("DockLease.restore now") : QStringLiteral("DockLease.restore"));
    DockLease::restore(restartNow);
}

FakeShelf::FakeShelf(CallLog& log)
    : log_(log)
{
    questions = std::make_unique<FakeQuarnQuestions>(log);
    lease = std::make_unique<FakeDockLease>(log);
}
bool FakeShelf::resume()
{
    log_.add(QStringLiteral("ShelfController.resume"));
    if (!resumes)
        return ShelfController::resume();
    active = true;
    return true;
}
void FakeShelf::stop()
{
    log_.add(QStringLiteral("ShelfController.stop"));
    ShelfController::stop();
}
void FakeShelf::syncPlugin()
{
    log_.add(QStringLiteral("ShelfController.syncPlugin"));
    ShelfController::syncPlugin();
}
void FakeShelf::updateQuery()
{
    log_.add(QStringLiteral("ShelfController.updateQuery"));
    ShelfController::updateQuery();
}
void FakeShelf::endSearch()
{
    log_.add(QStringLiteral("ShelfController.endSearch"));
    ShelfController::endSearch();
}
void FakeShelf::closeStack()
{
    log_.add(QStringLiteral("ShelfController.closeStack"));
    ShelfController::closeStack();
}
void FakeShelf::updateQuestionLayout()
{
    log_.add(QStringLiteral("ShelfController.updateQuestionLayout"));
    ShelfController::updateQuestionLayout();
}
void FakeShelf::updateToolBadges()
{
    log_.add(QStringLiteral("ShelfController.updateToolBadges"));
    ShelfController::updateToolBadges();
}
void FakeShelf::showNotice(Card* card, const std::optional<QString>& sender, const QImage& photo)
{
    log_.add(QStringLiteral("ShelfController.showNotice"));
    ShelfController::showNotice(card, sender, photo);
}
void FakeShelf::endNotice(std::optional<QUuid> ifID, bool immediate)
{
    log_.add(QStringLiteral("ShelfController.endNotice"));
    ShelfController::endNotice(ifID, immediate);
}

void FakePin::open()
{
    log_.add(QStringLiteral("PinController.open"));
    PinController::open();
}
void FakePin::resume()
{
    log_.add(QStringLiteral("PinController.resume"));
    PinController::resume();
}
void FakePin::cleanup()
{
    log_.add(QStringLiteral("PinController.cleanup"));
    PinController::cleanup();
}

FakeTiling::FakeTiling(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("TilingSession"));
}
void FakeTiling::key(quint32 id)
{
    log_.add(QStringLiteral("TilingSession.key %1").arg(id));
    TilingSession::key(id);
}
void FakeTiling::stop(bool wait)
{
    log_.add(QStringLiteral("TilingSession.stop"));
    TilingSession::stop(wait);
}

FakeVoice::FakeVoice(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("VoiceController"));
}
void FakeVoice::key(quint32 id, bool down)
{
    log_.add(QStringLiteral("VoiceController.key %1 %2").arg(id).arg(int(down)));
    VoiceController::key(id, down);
}
void FakeVoice::configure(bool on)
{
    log_.add(QStringLiteral("VoiceController.configure %1").arg(int(on)));
    VoiceController::configure(on);
}
void FakeVoice::cancel()
{
    log_.add(QStringLiteral("VoiceController.cancel"));
    VoiceController::cancel();
}

FakeCalendar::FakeCalendar(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("CalendarStore"));
}
void FakeCalendar::refresh(Model& model, bool ask, bool localOnly)
{
    log_.add(QStringLiteral("Model.refreshCalendar%1%2")
                 .arg(ask ? QStringLiteral(" ask") : QString(), localOnly ? QStringLiteral(" local") : QString()));
    CalendarStore::refresh(model, ask, localOnly);
}
void FakeCalendar::refreshIfNeeded(Model& model)
{
    log_.add(QStringLiteral("Model.refreshIfNeeded"));
    CalendarStore::refreshIfNeeded(model);
}

FakeMail::FakeMail(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("MailInbox"));
}
void FakeMail::load(Model& model, bool accountsOnly, std::optional<QStringList> from)
{
    log_.add(accountsOnly ? QStringLiteral("MailInbox.load accounts") : QStringLiteral("MailInbox.load"));
    MailInbox::load(model, accountsOnly, std::move(from));
}
void FakeMail::clear()
{
    log_.add(QStringLiteral("MailInbox.clear"));
    MailInbox::clear();
}

FakeCanvasDesktop::FakeCanvasDesktop(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("CanvasDesktop"));
}
void FakeCanvasDesktop::stop(bool wait)
{
    log_.add(QStringLiteral("CanvasDesktop.stop"));
    CanvasDesktop::stop(wait);
}

FakeCanvasController::FakeCanvasController(CallLog& log)
{
    log.add(QStringLiteral("CanvasController"));
}

FakeSlack::FakeSlack(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("SlackConnection"));
}
void FakeSlack::clearSession()
{
    log_.add(QStringLiteral("SlackConnection.clearSession"));
    SlackConnection::clearSession();
    loads.clear();
}
void FakeSlack::channels(std::function<void()> loading, std::function<void(SlackChannels)> done)
{
    log_.add(QStringLiteral("SlackConnection.channels"));
    loads.append({ std::move(loading), std::move(done) });
}
void FakeSlack::open(Model& model, const SlackRoom& room)
{
    log_.add(QStringLiteral("Model.openSlack ") + room.id);
    SlackConnection::open(model, room);
}

void FakeSlackTimeline::fetch(SlackInbox& inbox, bool older, bool background)
{
    log_.add(older ? QStringLiteral("SlackTimeline.fetch older") : QStringLiteral("SlackTimeline.fetch"));
    SlackTimeline::fetch(inbox, older, background);
}
void FakeSlackTimeline::send(SlackInbox& inbox)
{
    log_.add(QStringLiteral("SlackTimeline.send"));
    SlackTimeline::send(inbox);
}

void FakeSlackControls::pasteToken()
{
    log_.add(QStringLiteral("SlackControls.pasteToken"));
    SlackControls::pasteToken();
}

FakeFans::FakeFans(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("FanSession"));
}
void FakeFans::refresh(Model& model)
{
    log_.add(QStringLiteral("FanSession.refresh"));
    FanSession::refresh(model);
}
void FakeFans::stop()
{
    log_.add(QStringLiteral("FanSession.stop"));
    FanSession::stop();
}

FakeCleaner::FakeCleaner(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("KeyboardCleaner"));
}
void FakeCleaner::stop()
{
    log_.add(QStringLiteral("KeyboardCleaner.stop"));
    KeyboardCleaner::stop();
}

FakeQuickTools::FakeQuickTools(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("QuickTools"));
}
void FakeQuickTools::reconcile()
{
    log_.add(QStringLiteral("QuickTools.reconcile"));
    QuickTools::reconcile();
}
void FakeQuickTools::sleepAgain()
{
    log_.add(QStringLiteral("QuickTools.sleepAgain"));
    QuickTools::sleepAgain();
}
bool FakeQuickTools::capture()
{
    log_.add(QStringLiteral("QuickTools.capture"));
    return QuickTools::capture();
}
void FakeQuickTools::loadAudio(Model& model)
{
    log_.add(QStringLiteral("Model.loadAudio"));
    QuickTools::loadAudio(model);
}

FakeTracker::FakeTracker(CallLog& log, Defaults& store)
    : Tracker(store)
    , log_(log)
{
    log_.add(QStringLiteral("Tracker"));
}
void FakeTracker::finish()
{
    log_.add(QStringLiteral("Tracker.finish"));
    Tracker::finish();
}
QList<Row> FakeTracker::rows(Model& model, const QString& text)
{
    log_.add(QStringLiteral("Model.trackRows ") + text);
    return Tracker::rows(model, text);
}

namespace {
// A controller's change notification reaches the hub's, as the features wire it.
template <class T> void relay(QuickTools& tools, T* controller)
{
    QObject::connect(controller, &T::changed, &tools, &QuickTools::changed);
}
} // namespace

FeatureFakes::FeatureFakes(CallLog& log)
    : log_(log)
{
    auto model = [this](const char* name, std::function<void(Model&)> make) {
        model_.push_back(std::make_unique<StepOverride<Model&>>(
            Model::creation(), QString::fromLatin1(name), [this, make = std::move(make)](Model& m) {
                noteQueue(m);
                make(m);
            }));
    };
    auto tools = [this](const char* name, std::function<void(QuickTools&)> make) {
        tools_.push_back(
            std::make_unique<StepOverride<QuickTools&>>(QuickTools::creation(), QString::fromLatin1(name), make));
    };

    model("conversations", [this](Model& m) {
        m.conversations = makeOwned<ConversationBook, FakeConversationBook>(log_);
        m.follow(m.conversations.get(), &ConversationBook::changed);
    });
    model("features", [this](Model& m) {
        m.features = makeOwned<QuickTools, FakeQuickTools>(log_);
        m.follow(m.features.get(), &QuickTools::changed);
    });
    model("slack", [this](Model& m) {
        m.slack = makeOwned<SlackConnection, FakeSlack>(log_);
        m.follow(m.slack->inbox.get(), &SlackInbox::changed);
    });
    model("mail", [this](Model& m) {
        m.mail = makeOwned<MailInbox, FakeMail>(log_);
        m.follow(m.mail.get(), &MailInbox::changed);
    });
    model("events", [this](Model& m) { m.events = makeOwned<CalendarStore, FakeCalendar>(log_); });
    // The tracker's change callback is the tools folder's: its own step makes a
    // tracker and wires it, and the fake takes the callback over.
    const std::function<void(Model&)> tracker = Model::creation().provided(QStringLiteral("tracker"));
    model("tracker", [this, tracker](Model& m) {
        if (tracker)
            tracker(m);
        auto fake = makeOwned<Tracker, FakeTracker>(log_, pref());
        if (m.tracker)
            fake->changed = std::move(m.tracker->changed);
        m.tracker = std::move(fake);
    });
    model("quarnStream", [this](Model& m) { m.quarnStream = makeOwned<QuarnUpdates, FakeQuarnUpdates>(log_, m); });

    tools("desktop", [this](QuickTools& t) {
        t.desktop = makeOwned<CanvasDesktop, FakeCanvasDesktop>(log_);
        relay(t, t.desktop.get());
    });
    tools("canvas", [this](QuickTools& t) {
        t.canvas = makeOwned<CanvasController, FakeCanvasController>(log_);
        relay(t, t.canvas.get());
    });
    tools("tiling", [this](QuickTools& t) {
        t.tiling = makeOwned<TilingSession, FakeTiling>(log_);
        relay(t, t.tiling.get());
    });
    tools("voice", [this](QuickTools& t) {
        t.voice = makeOwned<VoiceController, FakeVoice>(log_);
        relay(t, t.voice.get());
    });
    tools("fans", [this](QuickTools& t) {
        t.fans = makeOwned<FanSession, FakeFans>(log_);
        relay(t, t.fans.get());
    });
    tools("cleaner", [this](QuickTools& t) {
        t.cleaner = makeOwned<KeyboardCleaner, FakeCleaner>(log_);
        relay(t, t.cleaner.get());
    });
}

void FeatureFakes::noteQueue(const Model& model)
{
    if (model.fileSearch)
        log_.add(QStringLiteral("OperationQueue ") + model.fileSearch->label());
}
