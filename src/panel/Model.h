#pragma once

#include "agents/api/Chat.h"
#include "mail/api/Meeting.h"
#include "base/OperationQueue.h"
#include "base/Published.h"
#include "plugins/Plugins.h"
#include "panel/AppCatalog.h"
#include "panel/Bridge.h"
#include "base/Clock.h"
#include "panel/Entry.h"
#include "base/Failure.h"
#include "panel/FileIndex.h"
#include "base/Queues.h"
#include "base/Record.h"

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
struct TrackWindow;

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
// fields that views show (announce()).
class Model : public QObject {
    Q_OBJECT
public:
    template <class T> using Field = Published<T, Model>;

    Model();
    ~Model() override;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // --- stored fields, in declaration order ---
    std::unique_ptr<ConversationBook> conversations;
    std::unique_ptr<QuickTools> features;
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
    std::unique_ptr<SlackConnection> slack;
    Field<bool> storeOpen { this, false };
    std::unique_ptr<MailInbox> mail;
    Field<QList<NavigationPage>> history { this, {} };
    QString pageTitle;
    QString pageParam;
    QList<Meeting> localEvents;
    Field<QList<CalendarInfo>> calendars { this, {} };
    Field<QSet<QString>> hiddenCalendars { this, storedHiddenCalendars() };
    std::unique_ptr<CalendarStore> events;
    Field<QString> preferencesTab { this, QStringLiteral("Allgemein") };
    Field<QString> slackStatus { this, QString() };
    QUuid profilesID = QUuid::createUuid();
    std::unique_ptr<Tracker> tracker;
    QList<TrackWindow> trackedWindows;
    std::unique_ptr<QuarnUpdates> quarnStream;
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

    // --- routes and page dispatch ---
    void go(QString route);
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

    // --- rows of the current page ---
    QList<Row> rows();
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
    void reloadPlugins(std::optional<QString> id, bool on);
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

private:
    static void queryAssigned(Model& model);
    static QSet<QString> storedHiddenCalendars();
    void showPanel();
    void loadQuota(const QUuid& page);
    void loadRecords(const QString& method, const QUuid& page);
    void loadSlack(const QUuid& page);
    void reportSlack();
    QList<Row> startRows();
    QList<Row> agentRows();
    QList<Row> canvasRows(const PluginInfo& plugin);
    void openWebLink(const QUrl& url);

    TimerHandle refreshTimer_;
};

// Opens a link that came from outside the program (a manifest, a calendar event,
// script output): only http and https; anything else does nothing at all.
bool isWebLink(const QUrl& url);

template <class T> void Model::runTool(const QString& command, std::function<T()> work, std::function<void(T)> apply)
{
    if (loading())
        return; // one run at a time; a second one does not queue
    const PluginInfo* owner = plugins().commandFor(command);
    if (!owner)
        return;
    const QString pluginID = owner->id;
    const QUuid page = generation;
    loading = true;
    error.clear();
    QPointer<Model> self(this);
    background([self, command, pluginID, page, work = std::move(work), apply = std::move(apply)] {
        std::optional<T> value;
        QString failure;
        try {
            value.emplace(work());
        } catch (const std::exception& thrown) {
            failure = errorText(thrown);
        }
        onMain([self, command, pluginID, page, apply, value = std::move(value), failure] {
            // The page that asked is gone: its reset already cleared `loading`.
            if (!self || self->generation != page)
                return;
            self->loading = false;
            const PluginInfo* now = plugins().commandFor(command);
            if (!now || now->id != pluginID)
                return;
            if (!value) {
                self->error = failure;
                self->notice = failure;
                if (command == QStringLiteral("ocr"))
                    self->showPanel();
                return;
            }
            apply(*value);
        });
    });
}
