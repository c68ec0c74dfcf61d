#include "panel/Model.h"

#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "panel/AppShell.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/PathText.h"
#include "base/TextFold.h"


QList<Row> Model::rows()
{
    const QString& current = route();
    if (activeTool && *activeTool == current) {
        const PluginInfo* it = plugins().commandFor(current);
        if (it)
            return nativeRows(*it);
    }
    if (current == QStringLiteral("Schnellaktionen")) {
        const QString& text = query();
        return commandRows(text.startsWith('/') ? text.mid(1) : text);
    }
    if (current == QStringLiteral("track"))
        return trackRows(query());
    if (current.isEmpty())
        return startRows();
    if (current == QStringLiteral("files"))
        return fileRows(results());
    if (current == QStringLiteral("apps") || current == QStringLiteral("start"))
        return fileRows(matches(apps, query()));
    if (current == QStringLiteral("skills")) {
        QList<Row> list;
        for (const Entry& entry : matches(skills, query())) {
            Row row;
            row.icon = QStringLiteral("wand.and.stars");
            row.title = entry.name;
            row.sub = tildePath(entry.path);
            row.tag = QStringLiteral("KI wählen");
            row.path = entry.path;
            row.run = [this, entry] {
                go(QStringLiteral("ask"));
                activeSkill = entry;
            };
            list.append(row);
        }
        return list;
    }
    if (current == QStringLiteral("ask") || current == QStringLiteral("agents"))
        return agentRows();
    if (current == QStringLiteral("jobs")) {
        QList<Row> list;
        for (const Job& entry : jobs()) {
            Row row;
            row.icon = entry.running ? QStringLiteral("hourglass") : QStringLiteral("doc.text");
            row.title = entry.title;
            row.sub = entry.running ? QStringLiteral("Läuft …") : graphemePrefix(entry.output, 85);
            row.run = [this, entry] { displayJob(entry); };
            list.append(row);
        }
        return filterRows(list);
    }
    if (current == QStringLiteral("calendar")) {
        QList<Row> list;
        for (const Meeting& meeting : meetings()) {
            Row row;
            row.icon = QStringLiteral("video");
            row.title = meeting.title;
            row.sub = meeting.time() + QStringLiteral(" · ") + meeting.source;
            row.tag = meeting.url ? QStringLiteral("Beitreten") : QStringLiteral("Kalender");
            row.run = [this, meeting] { openMeeting(meeting); };
            list.append(row);
        }
        Row choose;
        choose.icon = QStringLiteral("calendar");
        choose.title = QStringLiteral("Kalender auswählen");
        choose.sub = QStringLiteral("Einstellungen");
        choose.run = [this] {
            preferencesTab = QStringLiteral("Kalender");
            go(QStringLiteral("settings"));
        };
        list.append(choose);
        Row google;
        google.icon = QStringLiteral("safari");
        google.title = QStringLiteral("Google Kalender öffnen");
        google.sub = QStringLiteral("Im Browser");
        google.run = [] {
            appShell().hide();
            workspace().openUrl(QUrl(QStringLiteral("https://calendar.google.com/calendar/u/0/r")));
        };
        list.append(google);
        return filterRows(list);
    }
    if (current == QStringLiteral("generate")) {
        QList<Row> list;
        for (const Record& profile : profiles) {
            if (!profile.id.startsWith(QStringLiteral("codex")))
                continue;
            Row row;
            row.icon = QStringLiteral("photo");
            row.title = QStringLiteral("Image · ") + profile.title;
            row.sub = QStringLiteral("Modell auswählen");
            row.tag = QStringLiteral("Codex CLI");
            row.run = [this, profile] { chooseModel(profile); };
            list.append(row);
        }
        Row banana;
        banana.icon = QStringLiteral("photo");
        banana.title = QStringLiteral("Image · Nano Banana");
        banana.sub = pref().string(QStringLiteral("model"), QStringLiteral("gemini-3.1-flash-image"));
        banana.tag = QStringLiteral("Gemini API");
        banana.run = [this] { imagePrompt(); };
        list.append(banana);
        return filterRows(list);
    }
    if (current == QStringLiteral("Modell")) {
        QList<Row> list;
        if (!imageProfile())
            return list;
        const Record profile = *imageProfile();
        for (const Record& record : data) {
            Row row;
            row.icon = QStringLiteral("cpu");
            row.title = record.title;
            row.sub = profile.title + QStringLiteral(" · Codex CLI");
            row.tag = record.info;
            row.run = [this, profile, record] { codexImage(profile, record); };
            list.append(row);
        }
        return filterRows(list);
    }
    if (current == QStringLiteral("slack"))
        return slackRows();
    if (current == QStringLiteral("kontingent") || current == QStringLiteral("github")
        || current == QStringLiteral("pr")) {
        QString symbol = QStringLiteral("circle");
        for (const CommandAction& action : actions())
            if (action[0] == current) {
                symbol = action[1];
                break;
            }
        QList<Row> list;
        for (const Record& record : data) {
            Row row;
            row.icon = symbol;
            row.title = record.title;
            row.sub = record.sub;
            row.tag = record.info;
            const QString id = record.id;
            row.run = [this, id] {
                if (route() == QStringLiteral("kontingent")) {
                    go(QStringLiteral("kontingent"));
                    return;
                }
                openWebLink(QUrl(id, QUrl::StrictMode));
            };
            list.append(row);
        }
        return filterRows(list);
    }
    return {};
}

QList<Row> Model::startRows()
{
    if (auto suggestion = suggested())
        return *suggestion;
    const QString& text = query();
    const QString lower = text.toLower();
    if (lower.startsWith(QStringLiteral("/track ")))
        return trackRows(text.mid(7));
    if (lower.startsWith(QStringLiteral("/start ")))
        return fileRows(matches(apps, trimBlanks(text.mid(7))));
    if (text.startsWith('/'))
        return commandRows(text.mid(1));
    const QString& chip = filter();
    if (text.isEmpty() && chip == QStringLiteral("Alles"))
        return commandRows(QString());

    QList<Row> applications;
    if (chip != QStringLiteral("Dateien"))
        applications = fileRows(matches(apps, text));
    QList<Row> commands;
    if (chip == QStringLiteral("Alles") && graphemeCount(text) >= 2)
        commands = commandRows(text);
    QList<Row> fileList;
    if (chip != QStringLiteral("Apps"))
        fileList = fileRows(results());

    QList<Row> list;
    list.reserve(applications.size() + commands.size() + fileList.size());
    const qsizetype head = std::min<qsizetype>(3, applications.size());
    for (qsizetype i = 0; i < head; ++i)
        list.append(std::move(applications[i]));
    for (Row& row : commands)
        list.append(std::move(row));
    for (qsizetype i = head; i < applications.size(); ++i)
        list.append(std::move(applications[i]));
    for (Row& row : fileList)
        list.append(std::move(row));
    return list;
}

QList<Row> Model::agentRows()
{
    const bool ask = route() == QStringLiteral("ask");
    QList<Row> profileRows;
    if (ask) {
        for (const Record& profile : profiles) {
            Row row;
            row.icon = QStringLiteral("terminal");
            row.title = profile.title;
            row.sub = profile.sub;
            row.tag = QStringLiteral("CLI");
            row.run = [this, profile] { cli(profile); };
            profileRows.append(row);
        }
    }
    QList<Row> sessions;
    for (const Chat& session : chats()) {
        Row row;
        if (session.parent)
            row.icon = QStringLiteral("arrow.turn.down.right");
        else if (session.childCount < 1)
            row.icon = QStringLiteral("bubble.left");
        else
            row.icon = QStringLiteral("square.stack.3d.up");
        row.title = session.label() + QStringLiteral("  ·  ") + session.address;
        row.sub = session.subtitle();
        row.tag = session.state();
        row.agentID = session.key();
        row.level = session.depth;
        row.status = session.status;
        row.run = [this, session] { chat(session); };
        sessions.append(row);
    }
    if (ask && !profileError.isEmpty()) {
        Row row;
        row.icon = QStringLiteral("exclamationmark.triangle");
        row.title = QStringLiteral("CLI-Profile");
        row.sub = profileError;
        row.run = [this] { loadProfiles(); };
        sessions.append(row);
    }
    if (!quarnError.isEmpty()) {
        Row row;
        row.icon = QStringLiteral("exclamationmark.triangle");
        row.title = QStringLiteral("Quarn nicht erreichbar");
        row.sub = quarnError;
        row.run = [this] { updateChats(); };
        sessions.append(row);
    }
    QList<Row> list = pref().boolean(QStringLiteral("cliFirst")) ? profileRows + sessions : sessions + profileRows;
    return filterRows(list);
}

QList<Row> Model::fileRows(const QList<Entry>& entries)
{
    QList<Row> list;
    list.reserve(entries.size());
    const QString folder = home();
    for (const Entry& entry : entries) {
        Row row;
        row.icon = QStringLiteral("doc");
        row.title = entry.name;
        // Only a leading home folder becomes "~": "/home/al" inside "/home/alice"
        // is another folder.
        row.sub = tildePath(entry.path, folder);
        row.path = entry.path;
        const QString path = entry.path;
        row.run = [path] {
            appShell().hide();
            workspace().openFile(path);
        };
        list.append(std::move(row));
    }
    return list;
}

QList<Row> Model::filterRows(const QList<Row>& list) const
{
    const QString needle = query().trimmed();
    if (needle.isEmpty())
        return list;
    QList<Row> kept;
    for (const Row& row : list)
        if ((row.title + ' ' + row.sub + ' ' + row.tag).contains(needle, Qt::CaseInsensitive))
            kept.append(row);
    return kept;
}

QList<Row> Model::filesPluginRows()
{
    QList<Row> list;
    Row choose;
    choose.icon = QStringLiteral("folder");
    choose.title = QStringLiteral("Datei auswählen");
    choose.sub = QStringLiteral("Du kannst eine Datei auch auf die Suche ziehen");
    choose.run = [this] { chooseFile(); };
    list.append(choose);
    if (toolFile)
        list += imageRows(*toolFile);
    return list;
}
