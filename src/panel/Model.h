#pragma once

#include "agents/api/Chat.h"
#include "base/Clock.h"
#include "base/Failure.h"
#include "base/OperationQueue.h"
#include "base/Owned.h"
#include "base/Published.h"
#include "base/Queues.h"
#include "base/Record.h"
#include "base/Steps.h"
#include "mail/api/Meeting.h"
#include "panel/AppCatalog.h"
#include "panel/Bridge.h"
#include "panel/Entry.h"
#include "panel/FileIndex.h"
#include "plugins/Plugins.h"
#include "tools/api/TrackWindow.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class CalendarStore;
class ConversationBook;
class MailInbox;
class QuarnUpdates;
class QuickTools;
class SlackConnection;
class Tracker;
struct PluginInfo;
struct PanelKey;
struct SlackRoom;

// One line of the panel's list.
struct Row {
    QString icon;
    QString title;
    QString sub;
    QString tag;
    std::optional<QString> path;
    std::optional<QString> agentID;
    std::optional<int> tilingID;
    int level = 0;
    QString status;
    std::function<void()> run;

    // A row of an icon (a symbol name), a title, the line below it and what
    // choosing it does; the second form adds the tag at the row's end.
    static Row make(const char* icon, const QString& title, const QString& sub, std::function<void()> run);
    static Row make(
        const char* icon, const QString& title, const QString& sub, const QString& tag, std::function<void()> run);
    static Row make(
        const QString& icon, const QString& title, const QString& sub, const QString& tag, std::function<void()> run);
};

class Model;

// A snapshot of one page in the back history.
struct NavigationPage {
    QUuid id;
    QString route;
    QString label;
    QString query;
    QString filter;
    int selected = 0;
    std::optional<QString> agent;
    QString title;
    QString parameter;
    QString prompt;
    QString error;
    QList<Record> items;
    std::optional<Record> imageProfile;
    std::optional<Entry> skill;
    std::optional<QString> tool;
    std::optional<QString> toolRevision;
    std::optional<QUrl> file;
    std::optional<QUuid> conversation;
    std::optional<QString> tab;
    QString message;
    std::optional<QString> owner;

    // Whether the page may be restored now.
    bool available(const Model& model) const;
};

// One background job of this run.
struct Job {
    QUuid id;
    QString title;
    QString output;
    bool running = true;
    bool isImage = false;
};

// A command row: route, SF Symbol name, title, subtitle.
using CommandAction = std::array<QString, 4>;

// The one observable state of the launcher panel. Main thread only; changed() is
// sent after every assignment of a published field, and by writers of plain
// fields that views show (announce()). Views follow updated(), sent once per turn
// of the event loop after any change of the model or of a feature object it
// follows.
//
// The feature objects are owned here but made by their features (creation()),
// so the panel needs none of their headers; features extend the model through
// the steps below and the page table (Pages.h). The members from "agents, chats
// and the agent terminal" on are the features' own: each hands on to the body its
// feature provides (Seams.h) and, without it, does nothing or answers its empty
// value.
class Model : public QObject {
    Q_OBJECT
public:
    template <class T> using Field = Published<T, Model>;

    Model();
    ~Model() override;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // --- stored fields, in declaration order ---
    Owned<ConversationBook> conversations = noOwned<ConversationBook>();
    Owned<QuickTools> features = noOwned<QuickTools>();
    std::optional<QUrl> toolFile;
    QList<Row> audioRows;
    std::optional<QString> activeTool;
    Field<bool> actionOpen { this, false };
    Field<int> actionIndex { this, 0 };
    Field<QString> query { this, QString(), &Model::queryAssigned };
    Field<bool> pinned { this, false };
    Field<bool> dockInput { this, false };
    Field<double> barWidth { this, 300 };
    Field<int> shortcut { this, 0 };
    Field<int> selected { this, 0 };
    Field<QString> route { this, QString() };
    Field<QString> message { this, QString() };
    Field<QList<Chat>> chats { this, {} };
    Field<QList<Meeting>> meetings { this, {} };
    Field<QList<Job>> jobs { this, {} };
    Field<QList<Entry>> results { this, {} };
    Field<bool> loading { this, false };
    Field<QString> notice { this, QString() };
    Field<bool> scanning { this, false };
    Field<int> fileCount { this, 0 };
    Field<QString> calendarText { this, QStringLiteral("Kalender verbinden") };
    Field<QString> filter { this, QStringLiteral("Alles") };
    Field<std::optional<Record>> imageProfile { this, std::nullopt };
    Field<QString> preview { this, QString() };
    Field<QString> prompt { this, QString() };
    Field<QString> detail { this, QString() };
    Field<QString> draft { this, QString() };
    Field<QString> settingsError { this, QString() };
    std::function<void(const QString&)> submit;
    QList<Record> data;
    QList<Record> profiles;
    QString error;
    QString quarnError;
    FileIndex files;
    QList<AppEntry> apps;
    QList<Entry> skills;
    std::optional<Chat> currentChat;
    std::optional<Entry> activeSkill;
    QUuid generation = QUuid::createUuid();
    QUuid searchID = QUuid::createUuid();
    bool listener = false;
    bool loadedChats = false;
    Owned<SlackConnection> slack = noOwned<SlackConnection>();
    Field<bool> storeOpen { this, false };
    Owned<MailInbox> mail = noOwned<MailInbox>();
    Field<QList<NavigationPage>> history { this, {} };
    QString pageTitle;
    QString pageParam;
    QList<Meeting> localEvents;
    Field<QList<CalendarInfo>> calendars { this, {} };
    Field<QSet<QString>> hiddenCalendars { this, storedHiddenCalendars() };
    Owned<CalendarStore> events = noOwned<CalendarStore>();
    Field<QString> preferencesTab { this, QStringLiteral("Allgemein") };
    Field<QString> slackStatus { this, QString() };
    QUuid profilesID = QUuid::createUuid();
    Owned<Tracker> tracker = noOwned<Tracker>();
    QList<TrackWindow> trackedWindows;
    Owned<QuarnUpdates> quarnStream = noOwned<QuarnUpdates>();
    bool screenAsleep = false;
    TimerHandle eventChange;
    QDateTime lastCalendar;
    std::unique_ptr<OperationQueue> fileSearch;
    QString profileError;

    // How background page loads reach the script bridge; tests replace it.
    std::function<QList<Record>(const QString& method, const BridgeOptions& options)> callBridge = bridgeRecords;

    // How a plug-in switch reaches the registry: toggle with an id, a rescan of
    // the folder without one. Tests replace it to set the registry's tables.
    std::function<void(const std::optional<QString>& id, bool on)> switchPlugin;

    // How the input page runs a script plug-in's command in the worker (blocking,
    // off the main thread); tests replace it.
    std::function<QString(const PluginInfo& plugin, const QString& command, const QString& text)> runScript;

    // The change notification for writers of plain fields that views show.
    void announce();
    // A feature object's own change notification reaches the views too.
    template <class Object, class Signal> void follow(Object* object, Signal signal)
    {
        connect(object, signal, this, &Model::scheduleUpdate);
    }

    // --- what the features add ---
    // Makes the feature objects, in this order: "conversations", "features",
    // "slack", "mail", "events", "tracker", "quarnStream".
    static Steps<Model&>& creation();
    // After every assignment of the query: "dock" (its search field follows).
    static Steps<Model&>& queried();
    // After a plug-in switch (the id, none for a reload), in this order: "quick
    // tools", "agents", "tool page", "dock", "quarn stream", "email", "slack",
    // "dock questions", "quarn", "calendar".
    static Steps<Model&, const std::optional<QString>&>& switching();
    // Once at launch: "quarn stream", "calendar".
    static Steps<Model&>& refreshHooks();
    // The displays went to sleep: "voice", "quarn stream"; woke up: "quarn
    // stream", "calendar".
    static Steps<Model&>& sleeping();
    static Steps<Model&>& waking();

    // Runs `work` on a global queue; `apply` gets its outcome on the main thread
    // while the page that started it is still shown.
    template <class T> void forPage(std::function<T()> work, std::function<void(Outcome<T>)> apply);

    // --- routes and page dispatch ---
    void go(QString route);
    // Hides the panel and opens a link that came from outside the program (only
    // http and https; anything else does nothing at all).
    void openWebLink(const QUrl& url);
    QString title() const;
    bool homeView() const;
    bool normal() const;
    bool ready() const;
    QString navigationTitle() const;

    // --- page history ---
    void reset(QString route, bool remember, std::optional<QString> agent);
    void rememberPage(const QString& before, std::optional<QString> agent);
    void back();
    void returnTo(const QUuid& id);

    // --- command table and command rows ---
    static const QList<CommandAction>& baseActions();
    static QList<CommandAction> actions();
    QList<Row> commandRows(const QString& query) const;
    // Whether the plug-in commands are indexed: many are indexed off the main thread,
    // and until they are in they are not among the command rows (the model announces
    // a change when they come).
    bool commandsIndexed() const;

    // --- rows of the current page ---
    QList<Row> rows();
    // The start page's rows: suggestions, then commands, applications and files.
    QList<Row> startRows();
    QList<Row> fileRows(const QList<Entry>& entries);
    QList<Row> filterRows(const QList<Row>& rows) const;
    QList<Row> filesPluginRows();
    std::optional<QList<Row>> suggested();
    QList<Record> chatProfiles() const;
    QList<Row> actionsForSelection();
    QList<Row> nativeRows(const PluginInfo& plugin);

    // --- quick commands and the tool runner ---
    void quickCommand(QString command, QString seed);
    template <class T> void runTool(const QString& command, std::function<T()> work, std::function<void(T)> apply);
    void fileTools(const QUrl& url);
    void chooseFile();

    // --- plug-in switching and refresh hooks ---
    // A switch takes effect before this returns. A rescan (no id) reads the folder
    // in the background: the registry keeps its tables until the new ones are in,
    // then the steps of a switch run and `then` follows, on the main thread.
    void reloadPlugins(std::optional<QString> id, bool on, std::function<void()> then = {});
    void installRefreshHooks();
    // The displays went to sleep or woke up (the platform's screen notifications).
    void screensDidSleep();
    void screensDidWake();

    // --- keyboard ---
    bool key(const PanelKey& event);

    // --- search ---
    void search();
    void reload();

    // --- agents, chats and the agent terminal ---
    void openThread(std::optional<Record> profile, QString seed);
    void openFileChat(const QUrl& url);
    void openAgent(const Chat& session);
    // The conversation page, for a Quarn session's identity or for a CLI conversation.
    void enterChat(std::optional<QString> agent);
    void chat(const Chat& session);
    void cli(const Record& profile);
    void readChat(const Chat& session);
    void focusChat(const Chat& session);
    void updateChats();
    void loadProfiles();
    Record defaultChatProfile() const;
    void chooseModel(const Record& profile);
    void codexImage(const Record& profile, const Record& model);
    void imagePrompt();
    void job(const QString& title, bool image, std::function<QString()> work);
    void displayJob(const Job& job);

    // --- Slack ---
    QList<Row> slackRows();
    void openSlack(const SlackRoom& room);

    // --- mail and calendar ---
    void refreshCalendar(bool ask, bool localOnly);
    void refreshIfNeeded();
    void openMeeting(const Meeting& meeting);

    // --- tiling and voice pages ---
    QList<Row> tilingRows(const PluginInfo& plugin);
    QList<Row> browserPluginRows();
    QList<Row> voiceRows();

    // --- quick tools ---
    QList<Row> calculatorPluginRows();
    QList<Row> clipboardPluginRows();
    QList<Row> capturePluginRows();
    QList<Row> palettePluginRows();
    QList<Row> monitorPluginRows();
    QList<Row> rewritePluginRows();
    QList<Row> awakePluginRows();
    void pickColor();
    QList<Row> fanRows();
    QList<Row> cleanerRows();
    void loadAudio();
    QList<Row> imageRows(const QUrl& file);
    QList<Row> trackRows(const QString& text);
    Row calcRow(const QString& result);
    static std::optional<int> minutes(const QString& text);
    static std::optional<QString> fanAlias(const QString& word);

Q_SIGNALS:
    void changed();
    void updated();

private:
    static void queryAssigned(Model& model);
    static QSet<QString> storedHiddenCalendars();
    void showPanel();
    static bool failureShowsPanel(const QString& plugin, const QString& command);
    void scheduleUpdate();

    TimerHandle refreshTimer_;
    bool updatePending_ = false;
};

// Whether a link that came from outside the program (a manifest, a calendar
// event, script output) may be opened: only http and https.
bool isWebLink(const QUrl& url);

template <class T> void Model::forPage(std::function<T()> work, std::function<void(Outcome<T>)> apply)
{
    const QUuid page = generation;
    inBackground(this, std::move(work), [page, apply = std::move(apply)](Model& model, Outcome<T> outcome) {
        if (model.generation == page)
            apply(std::move(outcome));
    });
}

template <class T> void Model::runTool(const QString& command, std::function<T()> work, std::function<void(T)> apply)
{
    if (loading())
        return; // one run at a time; a second one does not queue
    const PluginInfo* owner = plugins().commandFor(command);
    if (!owner)
        return;
    const QString pluginID = owner->id;
    loading = true;
    error.clear();
    // A page that is gone already cleared `loading` by its reset.
    forPage<T>(std::move(work), [this, command, pluginID, apply = std::move(apply)](Outcome<T> outcome) {
        loading = false;
        const PluginInfo* now = plugins().commandFor(command);
        if (!now || now->id != pluginID)
            return;
        if (!outcome.value) {
            error = outcome.failure;
            notice = outcome.failure;
            if (failureShowsPanel(pluginID, command))
                showPanel();
            return;
        }
        apply(std::move(*outcome.value));
    });
}
