#include "panel/Model.h"

#include "agents/ConversationBook.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "panel/AppShell.h"
#include "base/Globals.h"
#include "slack/SlackConnection.h"
#include "tools/Tracker.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

void Model::openWebLink(const QUrl& url)
{
    // Links from manifests, events and script output could name a local program
    // (file: or a custom scheme); only web pages are opened, anything else is
    // treated like a link that does not parse.
    if (!isWebLink(url))
        return;
    appShell().hide();
    workspace().openUrl(url);
}

void Model::go(QString target)
{
    if (target == QStringLiteral("chat")) {
        openThread(std::nullopt, QString());
        return;
    }
    // A plug-in command wins over a page of the same name.
    if (plugins().commandFor(target)) {
        quickCommand(target, QString());
        return;
    }
    if (auto link = plugins().link(target)) {
        openWebLink(*link);
        return;
    }
    // A route of a first-party plug-in that is off never shows an empty page.
    if (auto provider = Plugins::provider(target); provider && !plugins().enabled(*provider)) {
        go(QStringLiteral("plugins"));
        return;
    }
    if (target == QStringLiteral("dock")) {
        preferencesTab = QStringLiteral("Dock");
        go(QStringLiteral("settings"));
        return;
    }
    if (target == QStringLiteral("plugins") || target == QStringLiteral("store")) {
        storeOpen = target == QStringLiteral("store");
        preferencesTab = QStringLiteral("Plugins");
        go(QStringLiteral("settings"));
        return;
    }

    reset(target, true, std::nullopt);
    const QUuid page = generation;

    if (target == QStringLiteral("track")) {
        trackedWindows = TrackWindow::list(false);
        announce();
    } else if (target == QStringLiteral("kontingent")) {
        loading = true;
        loadQuota(page);
    } else if (target == QStringLiteral("slackSetup")) {
        prompt = QStringLiteral("Slack");
    } else if (target == QStringLiteral("slack")) {
        loading = true;
        notice = QStringLiteral("Warte auf den macOS-Schlüsselbund …");
        loadSlack(page);
    } else if (target == QStringLiteral("github") || target == QStringLiteral("pr")) {
        loading = true;
        loadRecords(target, page);
    } else if (target == QStringLiteral("join")) {
        // Only web links count: a meeting link of another scheme is passed over
        // like a link that does not parse.
        for (const Meeting& meeting : meetings()) {
            if (meeting.url && isWebLink(*meeting.url)) {
                openWebLink(*meeting.url);
                return;
            }
        }
        go(QStringLiteral("calendar"));
    } else if (target == QStringLiteral("calendar")) {
        refreshCalendar(false, false);
    } else if (target == QStringLiteral("library")) {
        const QString folder = picturesFolder();
        QDir().mkpath(folder); // a folder that cannot be made is opened all the same
        appShell().hide();
        workspace().openFile(folder);
        reset(QString(), true, std::nullopt);
    } else if (target == QStringLiteral("agents") || target == QStringLiteral("ask")) {
        updateChats();
    }
}

void Model::loadQuota(const QUuid& page)
{
    QStringList methods;
    if (plugins().enabled(QStringLiteral("quarn")))
        methods << QStringLiteral("codexQuota");
    methods << QStringLiteral("claudeQuota");

    auto outstanding = std::make_shared<int>(methods.size());
    QPointer<Model> self(this);
    const auto call = callBridge;
    for (const QString& method : methods) {
        background([self, call, method, page, outstanding] {
            std::optional<QList<Record>> records;
            QString failure;
            try {
                records = call(method, {});
            } catch (const std::exception& thrown) {
                failure = errorText(thrown);
            }
            onMain([self, method, page, outstanding, records, failure] {
                if (self && self->generation == page) {
                    const QString label
                        = method == QStringLiteral("codexQuota") ? QStringLiteral("Codex") : QStringLiteral("Claude");
                    if (!records) {
                        self->data.append(Record { label, failure, QString(), QStringLiteral("Fehler"), std::nullopt });
                    } else {
                        for (const Record& line : *records)
                            self->data.append(Record { label + QStringLiteral(" · ") + line.title, line.sub, QString(),
                                line.info, std::nullopt });
                    }
                    self->announce();
                }
                if (--*outstanding == 0 && self && self->generation == page)
                    self->loading = false;
            });
        });
    }
}

void Model::loadRecords(const QString& method, const QUuid& page)
{
    QPointer<Model> self(this);
    const auto call = callBridge;
    background([self, call, method, page] {
        std::optional<QList<Record>> records;
        QString failure;
        try {
            records = call(method, {});
        } catch (const std::exception& thrown) {
            failure = errorText(thrown);
        }
        onMain([self, page, records, failure] {
            if (!self || self->generation != page)
                return;
            if (records)
                self->data = *records;
            else
                self->error = failure;
            self->loading = false;
        });
    });
}

void Model::loadSlack(const QUuid& page)
{
    QPointer<Model> self(this);
    slack->channels(
        [self, page] {
            if (self && self->generation == page)
                self->notice = QStringLiteral("Lade deinen Slack-Posteingang …");
        },
        [self, page](SlackChannels outcome) {
            if (!self || self->generation != page)
                return;
            self->notice = QString();
            self->loading = false;
            if (outcome.failure && outcome.failure->missingToken()) {
                self->go(QStringLiteral("slackSetup"));
            } else if (outcome.failure) {
                self->error = outcome.failure->description();
                self->slack->inbox->warning = self->error;
            } else {
                self->data = outcome.records.value_or(QList<Record>());
                if (self->data.isEmpty())
                    self->error = QStringLiteral(
                        "Für dieses Slack-Konto sind keine aktiven Channels mit Mitgliedschaft sichtbar.");
            }
            self->announce();
            if (appShell().active())
                appShell().focus();
            if (QCoreApplication::arguments().contains(QStringLiteral("--open-slack")))
                self->reportSlack();
        });
}

// The one line the "--open-slack" start prints once the Slack page has loaded.
void Model::reportSlack()
{
    const QString state = route() == QStringLiteral("slackSetup") ? QStringLiteral("setup")
        : !error.isEmpty()                                        ? QStringLiteral("error")
                                                                  : QStringLiteral("ok");
    QTextStream out(stdout);
    out << "Slack " << state << " channels " << slack->inbox->rooms.size() << " panel "
        << (appShell().panelVisible() ? "true" : "false") << Qt::endl;
}

QString Model::title() const
{
    if (!pageTitle.isEmpty())
        return pageTitle;
    for (const CommandAction& action : actions())
        if (action[0] == route())
            return action[2];
    return route();
}

bool Model::homeView() const
{
    return route().isEmpty() && query().isEmpty() && filter() == QStringLiteral("Alles");
}

bool Model::normal() const
{
    static const QSet<QString> special {
        QStringLiteral("Chat"),
        QStringLiteral("slackRoom"),
        QStringLiteral("pluginSettings"),
        QStringLiteral("slackSetup"),
        QStringLiteral("Eingabe"),
        QStringLiteral("settings"),
        QStringLiteral("Ergebnis"),
    };
    return !special.contains(route());
}

bool Model::ready() const
{
    if (!currentChat)
        return true;
    const QString target = currentChat->key();
    for (const Chat& session : chats()) {
        if (session.key() != target || session.turn != currentChat->turn)
            continue;
        if (session.status == QStringLiteral("idle") || session.status == QStringLiteral("done"))
            return true;
    }
    return false;
}

QString Model::navigationTitle() const
{
    const QString& current = route();
    if (current.isEmpty())
        return homeView() ? QStringLiteral("Start") : QStringLiteral("Suche");
    if (current == QStringLiteral("agents"))
        return QStringLiteral("Quarn");
    if (current == QStringLiteral("ask"))
        return QStringLiteral("KI fragen");
    if (current == QStringLiteral("settings"))
        return QStringLiteral("Einstellungen");
    if (current == QStringLiteral("Chat")) {
        if (auto i = conversations->index())
            return conversations->list[*i].title;
        return QStringLiteral("Chat");
    }
    if (current == QStringLiteral("Eingabe") || current == QStringLiteral("Ergebnis")
        || current == QStringLiteral("slackSetup"))
        return prompt();
    if (activeSkill)
        return activeSkill->name;
    return title();
}
