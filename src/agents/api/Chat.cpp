/*
 * Reads the JSON reply that lists terminals and turns it into the sessions to show. Chat::parse()
 * checks the outer shape, sessionOf() drops entries that are not live sessions of a known agent,
 * and Placement puts the rest in tree order, filling in depth and childCount. The other methods
 * work on a finished Chat: label(), subtitle() and state() give its texts, and alert() compares it
 * with its former self.
 */
#include "agents/api/Chat.h"

#include "base/Failure.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

// Status, turn and name are left out, so a session stays the same while these change; another
// agent or folder at the same address makes it a different one.
QString Chat::identity() const
{
    return address + QLatin1Char('|') + agent + QLatin1Char('|') + cwd;
}

// The first of these that is not empty wins: name, location, last folder of cwd, agent. A cwd of
// "/srv/app/" gives "app".
QString Chat::label() const
{
    if (!name.isEmpty())
        return name;
    if (!location.isEmpty())
        return location;
    QString folder = cwd;
    // QFileInfo finds no file name behind a trailing slash. The size check stops at "/", which is
    // then returned as it is, having no last part.
    while (folder.endsWith('/') && folder.size() > 1)
        folder.chop(1);
    if (folder == QStringLiteral("/"))
        return folder;
    const QString last = QFileInfo(folder).fileName();
    if (!last.isEmpty())
        return last;
    return agent;
}

// A session with a parent names that parent even if it has children of its own. A named "codex"
// with two children at "Tab 2" reads "codex · 2 direkt untergeordnet · Tab 2"; without a name, the
// location is already the label and is left off here.
QString Chat::subtitle() const
{
    QString relation;
    if (parent)
        relation = QStringLiteral("Unteragent von ") + *parent;
    else if (childCount >= 1)
        relation = QString::number(childCount) + QStringLiteral(" direkt untergeordnet");
    const QString place = location == label() ? QString() : location;
    QStringList parts;
    for (const QString& part : { agent, relation, place })
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" · "));
}

QString Chat::state() const
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("idle"), QStringLiteral("Bereit") },
        { QStringLiteral("done"), QStringLiteral("Fertig") },
        { QStringLiteral("blocked"), QStringLiteral("Freigabe nötig") },
        { QStringLiteral("working"), QStringLiteral("Arbeitet") },
        { QStringLiteral("error"), QStringLiteral("Fehler") },
    };
    // A status without an entry is shown as received.
    return labels.value(status, status);
}

// Tells whether the step from old to this state deserves notice. A session seen for the first
// time, or one whose identity changed, never does.
bool Chat::alert(const std::optional<Chat>& old) const
{
    if (!old || old->identity() != identity())
        return false;
    if (status == QStringLiteral("blocked") || status == QStringLiteral("error") || status == QStringLiteral("done")) {
        // Blocked and error count only on entry. Done counts again when the turn differs: done in
        // turn 3, then done in turn 4 alerts, even if no poll caught the work between.
        if (old->status != status)
            return true;
        // Finishing again counts once per turn.
        return status == QStringLiteral("done") && turn != old->turn;
    }
    // Idle is news only straight after working; coming from done or blocked it stays silent.
    if (status == QStringLiteral("idle"))
        return old->status == QStringLiteral("working");
    return false;
}

std::optional<int> Chat::turnOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before the cast, since converting a double that does not fit an int is
    // undefined. 3.0 gives 3, while 3.5 and 3e9 give nothing.
    if (!std::isfinite(number) || std::floor(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

namespace {

// Entries must be in lower case: sessionOf() lowers the agent's name before looking it up, though
// the Chat keeps the spelling received.
const QSet<QString>& knownAgents()
{
    static const QSet<QString> kinds { QStringLiteral("claude-code"), QStringLiteral("codex"), QStringLiteral("gemini"),
        QStringLiteral("gemini-cli"), QStringLiteral("claude"), QStringLiteral("opencode"), QStringLiteral("pi"),
        QStringLiteral("copilot"), QStringLiteral("cursor-agent") };
    return kinds;
}

// A missing key and a value of another type both give an empty string, which label() and
// subtitle() pass over.
QString textOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// A live session of a known agent kind, else nothing.
std::optional<Chat> sessionOf(const QJsonObject& item)
{
    // Without these four strings the entry is skipped, and the rest of the reply still counts.
    for (const char* key : { "address", "agent", "status", "state" })
        if (!item.value(QLatin1String(key)).isString())
            return std::nullopt;
    if (item.value(QStringLiteral("state")).toString() != QStringLiteral("live"))
        return std::nullopt;
    Chat chat;
    chat.agent = item.value(QStringLiteral("agent")).toString();
    if (!knownAgents().contains(chat.agent.toLower()))
        return std::nullopt;
    chat.address = item.value(QStringLiteral("address")).toString();
    chat.status = item.value(QStringLiteral("status")).toString();
    chat.cwd = textOf(item, QStringLiteral("cwd"));
    chat.turn = Chat::turnOf(item.value(QStringLiteral("turn")));
    chat.location = textOf(item, QStringLiteral("where"));
    if (const QJsonValue parent = item.value(QStringLiteral("parent")); parent.isString())
        chat.parent = parent.toString();
    chat.name = textOf(item, QStringLiteral("name"));
    return chat;
}

// Puts the sessions in list order: every session followed by its descendants,
// children in reply order. The walk keeps its own stack, so a parent chain as
// long as the reply cannot exhaust the thread's.
class Placement {
public:
    explicit Placement(QList<Chat> sessions)
        : sessions_(std::move(sessions))
    {
        // The lists in children_ hold positions in sessions_, which therefore must not be
        // reordered or shortened afterwards.
        for (int i = 0; i < sessions_.size(); ++i) {
            addresses_.insert(sessions_[i].address);
            children_[sessions_[i].parent.value_or(QString())].append(i);
        }
    }

    QList<Chat> ordered()
    {
        // Sessions under a listed parent are placed with it; a sub-agent whose
        // parent is not listed stays where it is, one level in.
        for (int i = 0; i < sessions_.size(); ++i) {
            const Chat& chat = sessions_[i];
            if (addresses_.contains(chat.parent.value_or(QString())))
                continue;
            place(i, chat.parent ? 1 : 0);
        }
        // What is left hangs in a cycle of parents.
        for (int i = 0; i < sessions_.size(); ++i)
            place(i, 0);
        // Moves the result out, so ordered() is good for one call per Placement.
        return std::move(result_);
    }

private:
    void place(int first, int depth)
    {
        std::vector<std::pair<int, int>> pending { { first, depth } };
        while (!pending.empty()) {
            // A copy, not a reference, because pop_back() destroys the element.
            const auto [index, level] = pending.back();
            pending.pop_back();
            const Chat& chat = sessions_[index];
            // Each address is placed once, which also ends cycles: if A and B name each other as
            // parent, the second pass places A at level 0 and B at level 1, then meets A again and
            // stops.
            if (placed_.contains(chat.address))
                continue;
            placed_.insert(chat.address);
            const QList<int> children = children_.value(chat.address);
            Chat entry = chat;
            entry.depth = level;
            // Counts direct children only, not their descendants.
            entry.childCount = int(children.size());
            result_.append(std::move(entry));
            // Last child first onto the stack, so the first is placed next.
            for (auto it = children.crbegin(); it != children.crend(); ++it)
                pending.emplace_back(*it, level + 1);
        }
    }

    QList<Chat> sessions_;
    QSet<QString> addresses_;
    QHash<QString, QList<int>> children_;
    QSet<QString> placed_;
    QList<Chat> result_;
};

} // namespace

// Throws Failure for invalid JSON, for a missing "terminals" array and for an entry that is no
// object; entries that merely do not qualify are dropped silently.
QList<Chat> Chat::parse(const QByteArray& bytes, QSet<QString>* named)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw Failure(QStringLiteral("Quarn-Daten sind kein gültiges JSON (Zeichen %1).").arg(error.offset));
    const QJsonValue terminals = document.object().value(QStringLiteral("terminals"));
    if (!document.isObject() || !terminals.isArray())
        throw Failure(QStringLiteral("Quarn-Daten nicht lesbar"));
    const QJsonArray items = terminals.toArray();
    QList<Chat> sessions;
    for (const QJsonValue& item : items) {
        if (!item.isObject())
            throw Failure(QStringLiteral("Quarn-Daten nicht lesbar"));
        // Collects the address of every entry that has one, also of those sessionOf() drops next.
        // The set is added to, not cleared, and may be partly filled when a later entry throws.
        if (named) {
            const QJsonValue address = item.toObject().value(QStringLiteral("address"));
            if (address.isString())
                named->insert(address.toString());
        }
        if (std::optional<Chat> chat = sessionOf(item.toObject()))
            sessions.append(std::move(*chat));
    }
    return Placement(std::move(sessions)).ordered();
}
