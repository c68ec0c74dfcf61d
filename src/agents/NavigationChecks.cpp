// The self-check of the panel's back history: pages, queries and the chosen Quarn
// session survive a reordered session list, the settings, direct links, the input
// page and a switched-off agent plug-in.
#include "agents/ConversationBook.h"
#include "agents/api/Chat.h"
#include "base/Failure.h"
#include "panel/Entry.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

#include <QDir>

namespace selfcheck {

namespace {

const QString sessionB = QStringLiteral("b|codex|/demo");
const QString sessionA = QStringLiteral("a|codex|/demo");

Chat session(const char* address, const char* location)
{
    Chat chat;
    chat.address = QString::fromLatin1(address);
    chat.agent = QStringLiteral("codex");
    chat.cwd = QStringLiteral("/demo");
    chat.status = QStringLiteral("idle");
    chat.turn = 1;
    chat.location = QString::fromUtf8(location);
    return chat;
}

// The position of the row of the session `agentID` among the model's rows.
std::optional<int> rowOf(Model& m, const QString& agentID)
{
    const QList<Row> rows = m.rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].agentID == agentID)
            return i;
    return std::nullopt;
}

bool selectedIs(Model& m, const QString& agentID)
{
    const QList<Row> rows = m.rows();
    const int at = m.selected();
    return at >= 0 && at < rows.size() && rows[at].agentID == agentID;
}

void toStart(Model& m)
{
    m.reset(QString(), true, std::nullopt);
}

void navigationTests(Model& m, Plugins& registry)
{
    const Chat a = session("a", "Web Frontend");
    const Chat b = session("b", "Web App");
    m.listener = true;
    m.chats = QList<Chat> { a, b };

    for (const char* list : { "agents", "ask" }) {
        const QString route = QString::fromLatin1(list);
        toStart(m);
        m.go(route);
        m.query = QStringLiteral("Web");
        const std::optional<int> row = rowOf(m, sessionB);
        ENSURE(row);
        m.selected = *row;
        const QList<Row> rows = m.rows();
        ENSURE(*row < rows.size() && rows[*row].run);
        rows[*row].run();

        ENSURE(m.route() == QStringLiteral("Chat"));
        ENSURE(!m.history().isEmpty() && m.history().last().route == route);
        m.chats = QList<Chat> { b, a };
        m.go(QStringLiteral("settings"));
        QStringList routes;
        for (const NavigationPage& page : m.history())
            routes << page.route;
        ENSURE((routes == QStringList { route, QStringLiteral("Chat") }));

        m.back();
        ENSURE(m.route() == QStringLiteral("Chat"));
        const ConversationBook& book = *m.conversations;
        const std::optional<int> chosen = book.index();
        ENSURE(chosen && *chosen >= 0 && *chosen < book.list.size());
        ENSURE(book.list[*chosen].agentID == sessionB);

        m.back();
        ENSURE(m.route() == route);
        ENSURE(m.query() == QStringLiteral("Web"));
        ENSURE(selectedIs(m, sessionB));

        m.back();
        ENSURE(m.homeView());
        ENSURE(m.history().isEmpty());
    }

    // A direct link from a search comes back to the search.
    m.query = QStringLiteral("@Web");
    m.openAgent(b);
    m.back();
    ENSURE(m.route().isEmpty());
    ENSURE(m.query() == QStringLiteral("@Web"));

    // A direct link without one comes back to the session list, on the session.
    toStart(m);
    m.openAgent(a);
    m.back();
    ENSURE(m.route() == QStringLiteral("agents"));
    ENSURE(selectedIs(m, sessionA));

    // The input page's breadcrumb goes back to the skill search without sending.
    toStart(m);
    m.go(QStringLiteral("skills"));
    m.query = QStringLiteral("Demo");
    m.go(QStringLiteral("ask"));
    m.activeSkill = makeEntry(QStringLiteral("Demo"), QStringLiteral("/demo"));
    m.reset(QStringLiteral("Eingabe"), true, std::nullopt);
    m.prompt = QStringLiteral("Frage");
    m.detail = QStringLiteral("Test");
    m.currentChat = a;
    std::function<void(const QString&)> sending = std::move(m.submit);
    m.submit = [](const QString&) { fail(__FILE__, __LINE__, QStringLiteral("Navigation must not send")); };
    ENSURE(m.history().size() == 2);
    m.returnTo(m.history().first().id);
    ENSURE(m.route() == QStringLiteral("skills"));
    ENSURE(m.query() == QStringLiteral("Demo"));
    ENSURE(m.history().isEmpty());
    m.submit = std::move(sending);

    // A page of a switched-off agent plug-in is not restored.
    toStart(m);
    m.go(QStringLiteral("agents"));
    m.openAgent(a);
    registry.toggle(QStringLiteral("quarn"), false);
    m.back();
    ENSURE(m.homeView());
    registry.toggle(QStringLiteral("quarn"), true);

    say({ QStringLiteral(
        "Navigation · Quarn, reordered agents, ask, search, settings, direct links and breadcrumbs OK") });

    toStart(m);
    m.listener = false;
    m.chats = QList<Chat>();
    m.conversations->detachAgents();
}

void navigation(Run& run)
{
    Plugins& registry = run.global ? *run.global : plugins();
    if (!run.model)
        return;
    for (const PluginInfo& info : registry.available()) {
        if (info.id != QStringLiteral("quarn"))
            continue;
        registry.install(info);
        registry.reload();
        navigationTests(*run.model, registry);
        if (!QDir(registry.folder).removeRecursively())
            throw Failure(QStringLiteral("Ordner konnte nicht entfernt werden: ") + registry.folder);
        registry.reload();
        return;
    }
}
const Group navigationGroup("Navigation", navigation);

} // namespace

} // namespace selfcheck
