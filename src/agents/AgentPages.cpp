// What the agents subsystem adds to the panel: the conversation book and the
// agent terminal's stream in the model, the conversation page, the pages of the
// chat profiles, Quarn sessions, quotas, jobs, images and skills, the start page's
// "?" and "@" lines, and their part of launch, plug-in switches and quit.
#include "agents/ChatViews.h"
#include "agents/ConversationBook.h"
#include "agents/QuarnUpdates.h"
#include "base/Globals.h"
#include "base/PathText.h"
#include "base/TextFold.h"
#include "panel/AppShell.h"
#include "panel/Lifecycle.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "panel/PanelKey.h"
#include "panel/PanelPrefs.h"
#include "panel/views/Card.h"
#include "plugins/Plugins.h"

#include <QDir>

namespace {

// The route differs from "chat" only in its capital letter: "chat" is the command that forwards to
// a thread, "Chat" is the page that shows one.
const QString conversationPage = QStringLiteral("Chat");

// The switch is asked for again at each use and never stored, so rows, quota calls and hooks
// follow a change of the plug-in without any reset here.
bool quarnOn()
{
    return plugins().enabled(QStringLiteral("quarn"));
}

// The rows of "ask" (the chat profiles and the Quarn sessions) and of "agents"
// (the sessions alone).
QList<Row> agentRows(Model& m)
{
    // One builder serves both routes. The profile rows and the profile error belong to "ask"
    // alone, while sessions and the Quarn error appear on both.
    const bool ask = m.route() == QStringLiteral("ask");
    QList<Row> profileRows;
    if (ask) {
        for (const Record& profile : m.profiles) {
            Row row;
            row.icon = QStringLiteral("terminal");
            row.title = profile.title;
            row.sub = profile.sub;
            row.tag = QStringLiteral("CLI");
            // The closure holds its own copy of the profile, so the row still works after
            // m.profiles has been loaded anew.
            row.run = [&m, profile] { m.cli(profile); };
            profileRows.append(row);
        }
    }
    QList<Row> sessions;
    for (const Chat& session : m.chats()) {
        Row row;
        // The parent is tested first, so a session that has both a parent and children gets the
        // arrow. Without a parent, a childCount of 0 gives the single bubble and 2 gives the
        // stack.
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
        row.run = [&m, session] { m.chat(session); };
        sessions.append(row);
    }
    // The error rows join the session list, so they move with it when the order is switched.
    // Running one tries the failed load again.
    if (ask && !m.profileError.isEmpty()) {
        Row row;
        row.icon = QStringLiteral("exclamationmark.triangle");
        row.title = QStringLiteral("CLI-Profile");
        row.sub = m.profileError;
        row.run = [&m] { m.loadProfiles(); };
        sessions.append(row);
    }
    if (!m.quarnError.isEmpty()) {
        Row row;
        row.icon = QStringLiteral("exclamationmark.triangle");
        row.title = QStringLiteral("Quarn nicht erreichbar");
        row.sub = m.quarnError;
        row.run = [&m] { m.updateChats(); };
        sessions.append(row);
    }
    // With cliFirst set the order is profiles, sessions, errors; otherwise it is sessions, errors,
    // profiles. On "agents" the profile list is empty and the setting changes nothing.
    QList<Row> list = PanelPrefs::cliFirst.value() ? profileRows + sessions : sessions + profileRows;
    return m.filterRows(list);
}

// The query is applied by matches() before the rows are built, which is why this list does not
// pass through filterRows as the others do.
QList<Row> skillRows(Model& m)
{
    QList<Row> list;
    for (const Entry& entry : matches(m.skills, m.query())) {
        Row row;
        row.icon = QStringLiteral("wand.and.stars");
        row.title = entry.name;
        row.sub = tildePath(entry.path);
        row.tag = QStringLiteral("KI wählen");
        row.path = entry.path;
        row.run = [&m, entry] {
            // The page changes first and the skill is set second, so nothing that go() may reset
            // for the new page can undo the choice.
            m.go(QStringLiteral("ask"));
            m.activeSkill = entry;
        };
        list.append(row);
    }
    return list;
}

// Each row keeps a copy of its job as it was when the list was built, so a job that finishes later
// needs fresh rows before its result can be opened from here.
QList<Row> jobRows(Model& m)
{
    QList<Row> list;
    for (const Job& entry : m.jobs()) {
        Row row;
        row.icon = entry.running ? QStringLiteral("hourglass") : QStringLiteral("doc.text");
        row.title = entry.title;
        // A running job shows a fixed text instead of its output; a finished one shows at most the
        // first 85 graphemes, counted that way so that a composed character is not cut in half.
        row.sub = entry.running ? QStringLiteral("Läuft …") : graphemePrefix(entry.output, 85);
        row.run = [&m, entry] { m.displayJob(entry); };
        list.append(row);
    }
    return m.filterRows(list);
}

// Only profiles whose id begins with "codex" can make images here: "codex-work" would pass,
// "my-codex" would not. The Gemini row depends on no profile, so it is offered even before the
// profiles are loaded.
QList<Row> generateRows(Model& m)
{
    QList<Row> list;
    for (const Record& profile : m.profiles) {
        if (!profile.id.startsWith(QStringLiteral("codex")))
            continue;
        Row row;
        row.icon = QStringLiteral("photo");
        row.title = QStringLiteral("Image · ") + profile.title;
        row.sub = QStringLiteral("Modell auswählen");
        row.tag = QStringLiteral("Codex CLI");
        row.run = [&m, profile] { m.chooseModel(profile); };
        list.append(row);
    }
    Row banana;
    banana.icon = QStringLiteral("photo");
    banana.title = QStringLiteral("Image · Nano Banana");
    banana.sub = PanelPrefs::model.value();
    banana.tag = QStringLiteral("Gemini API");
    banana.run = [&m] { m.imagePrompt(); };
    list.append(banana);
    return m.filterRows(list);
}

// The models are the records in m.data, and they mean something only together with the profile
// they were listed for. Without a chosen profile the list stays empty, which also guards the
// dereference below.
QList<Row> modelRows(Model& m)
{
    QList<Row> list;
    if (!m.imageProfile())
        return list;
    // A copy is taken because each row needs the profile when it is run, and the model's optional
    // may have changed by then.
    const Record profile = *m.imageProfile();
    for (const Record& record : m.data) {
        Row row;
        row.icon = QStringLiteral("cpu");
        row.title = record.title;
        row.sub = profile.title + QStringLiteral(" · Codex CLI");
        row.tag = record.info;
        row.run = [&m, profile, record] { m.codexImage(profile, record); };
        list.append(row);
    }
    return m.filterRows(list);
}

// The lines of "kontingent", "github" and "pr": the page's records with the
// command's symbol; a quota line opens the quotas again, a link its web page.
QList<Row> recordRows(Model& m)
{
    // An action holds its route at index 0 and its symbol at index 1. For "pr" the loop finds
    // "arrow.triangle.branch"; a route that no action lists keeps the circle.
    const QString current = m.route();
    QString symbol = QStringLiteral("circle");
    for (const CommandAction& action : Model::actions())
        if (action[0] == current) {
            symbol = action[1];
            break;
        }
    QList<Row> list;
    for (const Record& record : m.data) {
        Row row;
        row.icon = symbol;
        row.title = record.title;
        row.sub = record.sub;
        row.tag = record.info;
        const QString id = record.id;
        // The route is read when the row is run, not when it is built. Quota records carry an
        // empty id, so they must take the first branch and never reach the link.
        row.run = [&m, id] {
            if (m.route() == QStringLiteral("kontingent")) {
                m.go(QStringLiteral("kontingent"));
                return;
            }
            // Strict parsing leaves a malformed address invalid, where Qt's tolerant mode would
            // try to repair it.
            m.openWebLink(QUrl(id, QUrl::StrictMode));
        };
        list.append(row);
    }
    return m.filterRows(list);
}

// The quota lines of Codex (while "quarn" is on) and Claude; they arrive in
// whatever order the calls finish, each call's lines in their own order.
void loadQuota(Model& m, const QUuid& page)
{
    // Loading stays set until the last reply has arrived. Each reply appends its own lines, so the
    // quicker service is visible while the other is still running.
    m.loading = true;
    QStringList methods;
    if (quarnOn())
        methods << QStringLiteral("codexQuota");
    methods << QStringLiteral("claudeQuota");

    // The callbacks outlive this function, so they share the counter on the heap. It starts at 2
    // with "quarn" on and at 1 without it.
    auto outstanding = std::make_shared<int>(int(methods.size()));
    // The bridge function is copied out here so that the background work holds its own copy and
    // does not reach into the model.
    const auto call = m.callBridge;
    for (const QString& method : methods) {
        inBackground(
            &m, [call, method] { return call(method, {}); },
            [method, page, outstanding](Model& model, Outcome<QList<Record>> outcome) {
                // A reply for a page that has since been left must not add its lines to the page
                // shown now; it is still counted below.
                if (model.generation == page) {
                    const QString label
                        = method == QStringLiteral("codexQuota") ? QStringLiteral("Codex") : QStringLiteral("Claude");
                    // A failed call becomes a line of its own with the tag "Fehler", so the other
                    // service's figures stay visible beside it.
                    if (!outcome.value) {
                        model.data.append(
                            Record { label, outcome.failure, QString(), QStringLiteral("Fehler"), std::nullopt });
                    } else {
                        for (const Record& line : *outcome.value)
                            model.data.append(Record { label + QStringLiteral(" · ") + line.title, line.sub, QString(),
                                line.info, std::nullopt });
                    }
                    // The list was grown in place, so the change is announced by hand, once for
                    // each reply and not for every line.
                    model.announce();
                }
                // The decrement stands first so that every reply counts, even one for an abandoned
                // page. With two calls, the first reply takes the counter from 2 to 1 and leaves
                // loading set; the second takes it to 0 and clears it, provided the page is still
                // the same.
                if (--*outstanding == 0 && model.generation == page)
                    model.loading = false;
            });
    }
}

// "github" and "pr": the bridge method of the route's name.
void loadRecords(Model& m, const QUuid&)
{
    // Unlike the quota page, this one makes a single call and hands its reply to forPage, so it
    // neither counts replies nor compares the generation itself.
    m.loading = true;
    const auto call = m.callBridge;
    // The route is read now and captured by value, because the user may be on another page by the
    // time the background call runs.
    const QString method = m.route();
    m.forPage<QList<Record>>([call, method] { return call(method, {}); },
        [&m](Outcome<QList<Record>> outcome) {
            // Success replaces the records as a whole; a failure sets only the error and leaves
            // m.data as it was. Loading ends in both cases.
            if (outcome.value)
                m.data = *outcome.value;
            else
                m.error = outcome.failure;
            m.loading = false;
        });
}

// "library": the generated pictures in the file manager, and back to the start.
void openLibrary(Model& m, const QUuid&)
{
    // This page has no rows, only this action. The panel is hidden before the folder opens, and
    // the reset at the end keeps it from coming back on an empty page.
    const QString folder = picturesFolder();
    QDir().mkpath(folder); // a folder that cannot be made is opened all the same
    appShell().hide();
    openOrSay(folder);
    m.reset(QString(), true, std::nullopt);
}

// An empty optional means that the line is not meant for this handler. For "?  Wetter" the row
// carries "Wetter"; a lone "?" still gives a row, which opens an empty draft.
std::optional<QList<Row>> question(Model& m, const QString& text)
{
    if (!text.startsWith('?'))
        return std::nullopt;
    m.conversations->wantProfiles(m); // the conversation it opens chooses among them
    const QString asked = trimBlanks(text.mid(1));
    Row row;
    row.icon = QStringLiteral("sparkles");
    row.title = QStringLiteral("Im Chat öffnen");
    row.sub = asked.isEmpty() ? QStringLiteral("Erst mit ⌘ Return senden") : asked;
    row.tag = QStringLiteral("Entwurf");
    // The text goes along as the seed of a new thread with no profile named; this row itself sends
    // nothing.
    row.run = [&m, asked] { m.openThread(std::nullopt, asked); };
    return QList<Row> { row };
}

// Sessions come first, then profiles, both narrowed by the text after the "@". A lone "@" has an
// empty token and lists them all.
std::optional<QList<Row>> mention(Model& m, const QString& text)
{
    if (!text.startsWith('@'))
        return std::nullopt;
    m.conversations->wantProfiles(m);
    const QString token = text.mid(1).toLower();
    QList<Row> list;
    for (const Chat& session : m.chats()) {
        const QString label = session.label() + QStringLiteral("  ·  ") + session.address;
        // Label, address and subtitle are searched as one lower-case string, so "@t1" finds a
        // session by its address as well as by its name.
        if (!token.isEmpty() && !(label + ' ' + session.subtitle()).toLower().contains(token))
            continue;
        Row row;
        row.icon = session.parent ? QStringLiteral("arrow.turn.down.right") : QStringLiteral("square.stack");
        row.title = label;
        row.sub = session.subtitle();
        row.tag = session.state();
        row.agentID = session.key();
        // A session picked here goes to openAgent, whereas the same session on the "ask" and
        // "agents" pages goes to chat.
        row.run = [&m, session] { m.openAgent(session); };
        list.append(row);
    }
    // This takes chatProfiles() and not m.profiles, so the default profile and the local Ollama
    // one can be mentioned even when no profile has been loaded.
    for (const Record& profile : m.chatProfiles()) {
        if (!token.isEmpty() && !profile.title.toLower().contains(token))
            continue;
        Row row;
        row.icon = QStringLiteral("terminal");
        row.title = profile.title;
        row.sub = QStringLiteral("Eigenes Profil");
        row.tag = QStringLiteral("Chat");
        row.run = [&m, profile] { m.openThread(profile, QString()); };
        list.append(row);
    }
    return list; // even an empty list replaces the start page
}

// The page keeps no state of its own: its callbacks read and change the book in m.conversations,
// whose selected entry decides what is shown.
Page conversation()
{
    Page page;
    page.route = conversationPage;
    page.normal = false;
    page.chatButton = false;
    page.title = [](const Model& m) {
        // No index means that no conversation is selected, and the title falls back to the plain
        // word.
        if (auto i = m.conversations->index())
            return m.conversations->list[*i].title;
        return QStringLiteral("Chat");
    };
    // The conversation shown comes back with the page; one bound to a Quarn
    // session belongs to the "quarn" plug-in.
    page.snapshot = [](const Model& m, NavigationPage& snapshot) {
        // Only the id is stored, not the conversation, so a restored page shows the current
        // content. The history part registered further down checks that the id still exists.
        snapshot.conversation = m.conversations->selected;
        if (!snapshot.conversation)
            return;
        for (const Conversation& item : m.conversations->list)
            if (item.id == *snapshot.conversation && item.agentID)
                snapshot.owner = QStringLiteral("quarn");
    };
    // Coming back and being shown do the same work: sessions may have changed while the page was
    // away, so the book is matched against the current chats each time.
    page.returned = [](Model& m) {
        m.conversations->wantProfiles(m);
        m.conversations->refreshAgents(m.chats());
    };
    page.shown = [](Model& m) {
        m.conversations->wantProfiles(m);
        m.conversations->refreshAgents(m.chats());
    };
    // Only Command-Return is taken here. For any other key, plain Return included, the empty
    // result says that this page has not handled it.
    page.key = [](Model& m, const PanelKey& key) -> std::optional<bool> {
        if (key.code == PanelKey::Return && key.command) {
            m.conversations->send(m);
            return true;
        }
        return std::nullopt;
    };
    page.section = [](const Model&) { return PageSection { agents::conversationView, QString(), false }; };
    // The file is handed to the book and the drop is reported as accepted in every case.
    page.drop = [](Model& m, const QUrl& file) {
        m.conversations->setFile(file);
        return true;
    };
    return page;
}

// This sets just the route and the rows. Callers add open, title or space to the result and only
// then move it into Pages::add.
Page page(const char* route, std::function<QList<Row>(Model&)> rows)
{
    Page page;
    page.route = QString::fromUtf8(route);
    page.rows = std::move(rows);
    return page;
}

// The functions above have internal linkage, so this registration is the one place that connects
// them to the panel; a page or handler not named here is never reached.
const Registration agentParts([] {
    Model::creation().provide(QStringLiteral("conversations"), [](Model& m) {
        // The book has to exist before its owner is set and before the model can follow its change
        // signal. The launch, switching and shutdown hooks below rely on it being there.
        m.conversations = makeOwned<ConversationBook>();
        m.conversations->owner = &m;
        m.follow(m.conversations.get(), &ConversationBook::changed);
    });
    Model::creation().provide(
        QStringLiteral("quarnStream"), [](Model& m) { m.quarnStream = makeOwned<QuarnUpdates>(m); });

    // This page shows nothing itself: it forwards to a thread with no profile and no text. The
    // visible page is the one that conversation() builds.
    Page chat;
    chat.route = QStringLiteral("chat");
    chat.forward = [](Model& m) { m.openThread(std::nullopt, QString()); };
    chat.forwardFirst = true;
    Pages::add(std::move(chat));
    Pages::add(conversation());

    // No owner is set, since the CLI profiles remain of use while "quarn" is off. The "agents"
    // page lists sessions alone and therefore belongs to that plug-in.
    Page ask = page("ask", agentRows);
    ask.open = [](Model& m, const QUuid&) {
        m.conversations->wantProfiles(m);
        m.updateChats();
    };
    ask.title = [](const Model&) { return QStringLiteral("KI fragen"); };
    // With two letters typed, Space runs the only row or the one they begin.
    ask.space = [](Model& m, const Row& row, int count) {
        // "co" runs "Codex" even among several rows, because the title begins with it regardless
        // of case. A single "c" never does, not even with one row left, so Space remains an
        // ordinary character there.
        const QString& text = m.query();
        return graphemeCount(text) >= 2 && (count == 1 || row.title.toLower().startsWith(text.toLower()));
    };
    Pages::add(std::move(ask));
    Page sessions = page("agents", agentRows);
    sessions.owner = QStringLiteral("quarn");
    sessions.open = [](Model& m, const QUuid&) { m.updateChats(); };
    sessions.title = [](const Model&) { return QStringLiteral("Quarn"); };
    Pages::add(std::move(sessions));

    Page quota = page("kontingent", recordRows);
    quota.open = loadQuota;
    quota.quota = true;
    Pages::add(std::move(quota));
    // Both routes can share one loader and one row builder because each of these reads the current
    // route to find its bridge method or symbol.
    for (const char* route : { "github", "pr" }) {
        Page records = page(route, recordRows);
        records.open = loadRecords;
        Pages::add(std::move(records));
    }
    Page generate = page("generate", generateRows);
    generate.open = [](Model& m, const QUuid&) { m.conversations->wantProfiles(m); };
    // Any text runs the row here, with no minimum length and no comparison with the title, unless
    // it begins with a slash.
    generate.space = [](Model& m, const Row&, int) {
        const QString& text = m.query();
        return !text.isEmpty() && !text.startsWith('/');
    };
    Pages::add(std::move(generate));
    // The page has no loader of its own: its rows come from whatever m.data and imageProfile()
    // hold, which a Codex row of "generate" sets going through chooseModel.
    Pages::add(page("Modell", modelRows));
    // Command-R lists the image models of the chosen profile again.
    Pages::addRefresh([](Model& m) {
        // False leaves the refresh to others; only a chosen image profile makes it this handler's
        // business.
        if (!m.imageProfile())
            return false;
        m.chooseModel(*m.imageProfile());
        return true;
    });
    // A snapshot with a conversation comes back only while the conversation is
    // still in the book, and selects it again.
    Pages::addHistoryPart({ [](const Model& m, const NavigationPage& snapshot) {
                               // The first function decides whether a snapshot may return, the
                               // second restores it. A snapshot without a conversation passes and
                               // changes no selection; one whose conversation has been deleted is
                               // refused.
                               if (!snapshot.conversation)
                                   return true;
                               for (const Conversation& item : m.conversations->list)
                                   if (item.id == *snapshot.conversation)
                                       return true;
                               return false;
                           },
        [](Model& m, const NavigationPage& snapshot) {
            if (snapshot.conversation)
                m.conversations->setSelected(snapshot.conversation);
        } });
    // Neither page needs an open step, since the rows are built from jobs and skills the model
    // already holds.
    Pages::add(page("jobs", jobRows));
    Pages::add(page("skills", skillRows));
    Page library;
    library.route = QStringLiteral("library");
    library.open = openLibrary;
    Pages::add(std::move(library));

    // The four strings of an entry are route, symbol, title and subtitle, in the order the row
    // functions index them. Where an entry has a function, it adapts the row to the state of the
    // "quarn" plug-in.
    const BaseCommand table[] = {
        { 10, { "chat", "sparkles", "Chat", "Gespräch fortsetzen oder neu beginnen" }, {}, { "ki", "fragen" } },
        { 20, { "ask", "bubble.left.and.bubble.right", "KI fragen", "CLI-Profil oder Quarn-Chat auswählen" },
            [](CommandAction& row) {
                // The whole row is replaced, so that the symbol as well as the subtitle stops
                // promising Quarn chats.
                if (!quarnOn())
                    row = { QStringLiteral("ask"), QStringLiteral("terminal"), QStringLiteral("KI fragen"),
                        QStringLiteral("CLI-Profil auswählen") };
            },
            {} },
        { 30,
            { "kontingent", "gauge.with.dots.needle.67percent", "Kontingente",
                "Claude und Codex · Rest und Rücksetzung" },
            [](CommandAction& row) {
                // Only the subtitle changes, in step with loadQuota, which leaves out the Codex
                // call under the same condition.
                if (!quarnOn())
                    row[3] = QStringLiteral("Claude · Rest und Rücksetzung");
            },
            { "kontigent", "quota", "usage" } },
        { 50, { "generate", "photo", "Bild generieren", "Codex CLI oder Nano Banana" }, {}, { "bilder" } },
        { 60, { "skills", "wand.and.stars", "Skills", "Lokale Anleitungen durchsuchen" }, {}, {} },
        { 80, { "agents", "rectangle.stack", "Quarn-Chats", "Status, Chat öffnen oder antworten" }, {}, { "chats" } },
        { 90, { "jobs", "tray.full", "Aufträge", "Ergebnisse dieser Sitzung" }, {}, {} },
        { 120, { "github", "chevron.left.forwardslash.chevron.right", "GitHub", "Eigene Repositories" }, {},
            { "repo" } },
        { 130, { "pr", "arrow.triangle.branch", "Pull Requests", "Angeforderte Reviews" }, {}, {} },
        { 170, { "library", "photo.on.rectangle", "Bilder", "Generierte Bilder im Finder anzeigen" }, {}, {} },
    };
    for (const BaseCommand& command : table)
        Commands::add(command);

    // The two handlers look at different first characters, so at most one of them claims a given
    // line.
    StartLines::suggest(QStringLiteral("question"), question);
    StartLines::suggest(QStringLiteral("mention"), mention);

    Links::provide(QStringLiteral("chatChip"), Link::opening([](Model& m) { m.go(QStringLiteral("chat")); }));
    Links::provide(QStringLiteral("sessionsChip"), Link::opening([](Model& m) { m.go(QStringLiteral("agents")); }));
    Links::provide(QStringLiteral("skillsChip"), Link::opening([](Model& m) { m.go(QStringLiteral("skills")); }));
    Links::provide(QStringLiteral("jobsButton"), Link::opening([](Model& m) { m.go(QStringLiteral("jobs")); }));

    // The id is ignored: whichever plug-in was switched, the conversations are detached from their
    // sessions as long as "quarn" is off.
    Model::switching().provide(QStringLiteral("agents"), [](Model& m, const std::optional<QString>&) {
        if (!quarnOn())
            m.conversations->detachAgents();
    });
    // A missing id is treated as possibly concerning "quarn", so the stream is configured then
    // too; a switch of some other plug-in leaves it alone.
    Model::switching().provide(QStringLiteral("quarn stream"), [](Model& m, const std::optional<QString>& id) {
        if (!id || *id == QStringLiteral("quarn"))
            m.quarnStream->configure();
    });
    // Switching off clears the sessions, their loaded mark and the error together, so that no old
    // row or warning remains on "ask". Switching on fetches the sessions again.
    Model::switching().provide(QStringLiteral("quarn"), [](Model& m, const std::optional<QString>& id) {
        if (!quarnOn()) {
            m.chats = {};
            m.loadedChats = false;
            m.quarnError.clear();
        } else if (!id || *id == QStringLiteral("quarn")) {
            m.updateChats();
        }
    });
    // Refresh and waking configure the stream again, while sleep only stops it; without the waking
    // hook it would stay stopped after a sleep.
    Model::refreshHooks().provide(QStringLiteral("quarn stream"), [](Model& m) { m.quarnStream->configure(); });
    Model::sleeping().provide(QStringLiteral("quarn stream"), [](Model& m) { m.quarnStream->stop(); });
    Model::waking().provide(QStringLiteral("quarn stream"), [](Model& m) { m.quarnStream->configure(); });

    Lifecycle::launch().provide(QStringLiteral("conversations"), [](Model& m) { m.conversations->restore(); });
    // Node.js starts only once something needs the profiles.
    Lifecycle::launch().provide(QStringLiteral("profiles"), [](Model& m) {
        // The deferral applies to the next load, so it has to come before loadProfiles(). In the
        // opposite order the load would start at launch, without waiting for a page to call
        // wantProfiles().
        m.conversations->deferNextProfileLoad();
        m.loadProfiles();
    });
    Lifecycle::shutdown().provide(QStringLiteral("conversations"), [](Model& m) { m.conversations->shutdown(); });
    Lifecycle::shutdown().provide(QStringLiteral("quarn"), [](Model& m) { m.quarnStream->stop(); });

    // A toast card of a finished job opens its result.
    Lifecycle::cardOpener(QStringLiteral("job"), [](Model& m, const Card& card) {
        // A card without a job is declined, so that this opener claims only cards it can act on.
        if (!card.job)
            return false;
        for (const Job& entry : m.jobs()) {
            if (entry.id == *card.job) {
                // The job is copied before the panel is shown, because that or the display may
                // change the job list the loop's reference points into.
                const Job found = entry;
                appShell().show();
                m.displayJob(found);
                return true;
            }
        }
        // The job is no longer listed: the card still counts as handled, but the panel stays as it
        // is and nothing opens.
        return true;
    });
});

} // namespace
