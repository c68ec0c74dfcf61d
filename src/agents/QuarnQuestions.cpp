#include "agents/QuarnQuestions.h"

#include "agents/AgentPrefs.h"
#include "agents/internal/QuarnClient.h"
#include "base/LaunchOptions.h"
#include "base/Queues.h"
#include "base/TextFold.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace {

constexpr qsizetype questionLength = 220;
constexpr qsizetype terminalBytes = 12000;
constexpr qsizetype searchedCharacters = 3000;
constexpr int searchedLines = 14;
constexpr int maximumQuestions = 30;

const QString waiting = QStringLiteral("Quarn wartet auf deine Eingabe");

bool waitingStatus(const QString& status)
{
    return restingStatus(status) || status == QStringLiteral("blocked");
}

struct DockLinks {
    std::mutex lock;
    std::function<QuarnDock*()> controller;
    std::function<bool()> noticesShown;
};

DockLinks& links()
{
    static DockLinks slot;
    return slot;
}

bool isFrame(QChar c)
{
    static const QString frame = QStringLiteral("│┃╭╮╰╯─•●");
    return c.isSpace() || isLineBreak(c) || frame.contains(c);
}

// Control characters, and the format characters that can hide or reorder text
// (the joiners of emoji sequences are fine).
bool hasControl(const QString& text)
{
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
        if (c.category() == QChar::Other_Format && c.unicode() != 0x200C && c.unicode() != 0x200D)
            return true;
    }
    return false;
}

bool looksSecret(const QString& text)
{
    static const QRegularExpression secret(QStringLiteral(R"(\bbearer\s|passwor[dt]\s*[:=]|token\s*[:=])"
                                                          R"(|xox[bp]-|xapp-|\bsk-[a-z0-9_-]{10,})"
                                                          R"(|api[_ -]?key\s*[:=]|https?://)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return secret.match(text).hasMatch();
}

bool hasLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The end of the session's terminal as Quarn renders it; nothing while questions
// are off or the client fails.
std::optional<QString> terminalTail(const QString& address)
{
    if (launchOptions().preview || !QuarnQuestions::enabled())
        return std::nullopt;
    try {
        const QByteArray bytes = QuarnClient::tail(
            { QStringLiteral("read"), QStringLiteral("--lines"), QStringLiteral("0"), address }, terminalBytes);
        // The cut may split a character: it becomes a replacement character.
        return QString::fromUtf8(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// ---- QuarnQuestion ----------------------------------------------------------

bool QuarnQuestion::matches(const Chat& other) const
{
    return chat.identity() == other.identity() && chat.turn == other.turn
        && (chat.status == other.status || (restingStatus(chat.status) && restingStatus(other.status)));
}

std::optional<QString> QuarnQuestion::clean(const QString& line)
{
    static const QRegularExpression escape(QStringLiteral("\\x1B\\[[0-?]*[ -/]*[@-~]"));
    QString text = line;
    text.remove(escape);
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isFrame(text[start]))
        ++start;
    while (end > start && isFrame(text[end - 1]))
        --end;
    text = text.mid(start, end - start).trimmed();

    const qsizetype length = graphemeCount(text);
    if (length < 4 || length > 420)
        return std::nullopt;
    static const QStringList prompts { QStringLiteral(">"), QStringLiteral("›"), QStringLiteral("❯"),
        QStringLiteral("$"), QStringLiteral("/"), QStringLiteral("http"), QStringLiteral("You:"), QStringLiteral("Du:"),
        QStringLiteral("? for"), QStringLiteral("? shortcuts") };
    for (const QString& prompt : prompts)
        if (text.startsWith(prompt))
            return std::nullopt;
    if (hasControl(text) || looksSecret(text))
        return std::nullopt;
    return text;
}

std::optional<QString> QuarnQuestion::question(const QString& text)
{
    QStringList lines;
    QString line;
    for (QChar c : graphemeSuffix(text, searchedCharacters)) {
        if (!isLineBreak(c)) {
            line += c;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        line.clear();
    }
    if (!line.isEmpty())
        lines << line;

    const qsizetype first = std::max<qsizetype>(0, lines.size() - searchedLines);
    for (qsizetype i = lines.size() - 1; i >= first; --i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith(QStringLiteral("› ")) || t.startsWith(QStringLiteral("❯ "))
            || t.startsWith(QStringLiteral("> "))) {
            // The user's own question is not the agent's.
            if (t.endsWith('?'))
                return std::nullopt;
            continue;
        }
        const std::optional<QString> c = clean(t);
        if (!c)
            continue;
        if (c->endsWith('?') || c->endsWith(QChar(0xFF1F))) {
            if (hasLetter(*c))
                return graphemePrefix(*c, questionLength);
            continue;
        }
        // An answer that asks nothing ends the search.
        if (t.startsWith(QStringLiteral("• ")) || t.startsWith(QStringLiteral("● ")))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> QuarnQuestion::fromHint(const QuarnHint& hint)
{
    if (hint.kind == QStringLiteral("auth"))
        return QStringLiteral("Anmeldung in Quarn erforderlich");
    if (const std::optional<QString> found = question(hint.message))
        return found;
    if (hint.kind == QStringLiteral("permission"))
        return QStringLiteral("Freigabe in Quarn erforderlich");
    if (hint.kind == QStringLiteral("question"))
        if (const std::optional<QString> cleaned = clean(hint.message))
            return graphemePrefix(*cleaned, questionLength);
    return std::nullopt;
}

// ---- the dock's link --------------------------------------------------------

namespace QuarnDockLink {

void provide(std::function<QuarnDock*()> controller, std::function<bool()> noticesShown)
{
    DockLinks& slot = links();
    const std::lock_guard guard(slot.lock);
    slot.controller = std::move(controller);
    slot.noticesShown = std::move(noticesShown);
}

QuarnDock* controller()
{
    std::function<QuarnDock*()> find;
    {
        DockLinks& slot = links();
        const std::lock_guard guard(slot.lock);
        find = slot.controller;
    }
    return find ? find() : nullptr;
}

bool noticesShown()
{
    std::function<bool()> ask;
    {
        DockLinks& slot = links();
        const std::lock_guard guard(slot.lock);
        ask = slot.noticesShown;
    }
    return !ask || ask();
}

} // namespace QuarnDockLink

// ---- QuarnQuestions ---------------------------------------------------------

QuarnQuestions::QuarnQuestions() = default;

QuarnQuestions::~QuarnQuestions()
{
    // A look-up that has not started is not worth its terminal read.
    if (reader_)
        reader_->cancelPending();
}

SerialQueue& QuarnQuestions::reader()
{
    if (!reader_)
        reader_ = std::make_unique<SerialQueue>(QStringLiteral("local.delvane.quarn.questions"));
    return *reader_;
}

bool QuarnQuestions::enabled()
{
    return plugins().enabled(QStringLiteral("quarn")) && !AgentPrefs::mute.value() && QuarnDockLink::noticesShown();
}

std::optional<QuarnQuestion> QuarnQuestions::current() const
{
    if (index() < 0 || index() >= items->size())
        return std::nullopt;
    return items->at(index());
}

void QuarnQuestions::step(int delta)
{
    if (items->isEmpty())
        return;
    index = std::clamp(index() + delta, 0, int(items->size()) - 1);
}

void QuarnQuestions::insert(const QuarnQuestion& question)
{
    for (const QuarnQuestion& item : items())
        if (item.matches(question.chat) && item.text == question.text)
            return;
    QList<QuarnQuestion> list { question };
    const QString identity = question.chat.identity();
    for (const QuarnQuestion& item : items()) {
        if (list.size() >= maximumQuestions)
            break;
        if (item.chat.identity() != identity)
            list.append(item);
    }
    index = 0;
    items = list;
}

void QuarnQuestions::remove(const QuarnQuestion& question)
{
    QList<QuarnQuestion> kept;
    for (const QuarnQuestion& item : items())
        if (item.id != question.id)
            kept.append(item);
    if (kept.size() != items->size())
        items = kept;
    step(0);
    if (items->isEmpty())
        index = 0;
}

void QuarnQuestions::reconcile(const QList<Chat>& chats)
{
    const std::optional<QuarnQuestion> shown = current();
    QList<QuarnQuestion> kept;
    for (const QuarnQuestion& item : items())
        if (std::any_of(chats.begin(), chats.end(), [&](const Chat& chat) { return item.matches(chat); }))
            kept.append(item);
    if (kept.size() != items->size()) {
        int position = 0;
        for (int i = 0; shown && i < kept.size(); ++i)
            if (kept[i].id == shown->id)
                position = i;
        items = kept;
        index = position;
    }

    QSet<QString> waitingSessions;
    for (const Chat& chat : chats)
        if (waitingStatus(chat.status))
            waitingSessions.insert(chat.identity());
    for (auto it = tickets_.begin(); it != tickets_.end();)
        it = waitingSessions.contains(it.key()) ? std::next(it) : tickets_.erase(it);
}

void QuarnQuestions::reset()
{
    tickets_.clear();
    if (!items->isEmpty()) {
        items = {};
        index = 0;
    }
}

void QuarnQuestions::update(
    Model& model, const QList<Chat>& chats, const QList<Chat>& old, const QuarnHints& hints, QuarnDock& controller)
{
    if (!controller.dockOn() || !enabled() || model.screenAsleep)
        return;
    const bool wasEmpty = items->isEmpty();
    reconcile(chats);
    if (wasEmpty != items->isEmpty())
        controller.updateQuestionLayout();

    // The session with the newest hint goes last, so its question ends up in front.
    QList<Chat> ordered = chats;
    std::stable_sort(ordered.begin(), ordered.end(), [&](const Chat& a, const Chat& b) {
        return hints.value(a.address).sequence < hints.value(b.address).sequence;
    });
    for (const Chat& chat : ordered) {
        if (!waitingStatus(chat.status))
            continue;
        std::optional<Chat> previous;
        for (const Chat& before : old)
            if (before.identity() == chat.identity()) {
                previous = before;
                break;
            }
        std::optional<QuarnHint> hint;
        if (auto found = hints.constFind(chat.address); found != hints.constEnd() && found->matches(chat))
            hint = *found;
        bool raise = chat.alert(previous) || hint.has_value();
        // Blocked again in the same turn is the same question.
        if (chat.status == QStringLiteral("blocked"))
            raise = raise || !previous || previous->turn != chat.turn;
        if (!raise)
            continue;
        const QUuid ticket = QUuid::createUuid();
        tickets_.insert(chat.identity(), ticket);
        lookUp(chat, hint, ticket, model, controller);
    }
}

void QuarnQuestions::lookUp(
    const Chat& chat, const std::optional<QuarnHint>& hint, const QUuid& ticket, Model& model, QuarnDock& controller)
{
    QPointer<QuarnQuestions> list(this);
    QPointer<QuarnDock> dock(&controller);
    QPointer<Model> owner(&model);
    reader().async([list, dock, owner, chat, hint, ticket] {
        std::optional<QString> text;
        if (hint && hint->matches(chat))
            text = QuarnQuestion::fromHint(*hint);
        if (!text) {
            if (const std::optional<QString> tail = terminalTail(chat.address))
                text = QuarnQuestion::question(*tail);
            if (!text && chat.status == QStringLiteral("blocked"))
                text = waiting;
        }
        onMain([list, dock, owner, chat, ticket, text] {
            if (list && dock && owner)
                list->apply(chat, ticket, text, *owner, *dock);
        });
    });
}

void QuarnQuestions::apply(
    const Chat& chat, const QUuid& ticket, const std::optional<QString>& text, Model& model, QuarnDock& controller)
{
    const auto held = tickets_.constFind(chat.identity());
    if (held == tickets_.constEnd() || *held != ticket)
        return;
    tickets_.erase(held);
    if (!text || !controller.dockOn() || !enabled() || model.screenAsleep)
        return;
    const QuarnQuestion question { QUuid::createUuid(), chat, *text };
    const QList<Chat>& now = model.chats();
    if (std::none_of(now.begin(), now.end(), [&](const Chat& session) { return question.matches(session); }))
        return;
    const bool wasEmpty = items->isEmpty();
    insert(question);
    if (wasEmpty)
        controller.updateQuestionLayout();
}

void QuarnQuestions::waitForLookUps()
{
    if (reader_)
        reader_->drain();
}
