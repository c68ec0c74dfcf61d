// Slack's message markup as the inbox shows it: plain text, the sender, the
// one-line preview and the rows of the directory.
#include "base/TextFold.h"
#include "slack/SlackInbox.h"

#include <QRegularExpression>

namespace {

// The content of an element split at its first "|", empty pieces left out (and
// not counted): "x|y|z" gives x and y|z, "x|" and "|x" give x alone.
QStringList pieces(const QString& content)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content[i] != QLatin1Char('|'))
            continue;
        // Two bars in a row or one at the start leave nothing between them. Such a piece doesn't
        // use up the split: "|x|y" still gives x and y.
        const bool empty = i == start;
        if (!empty)
            result << content.mid(start, i - start);
        start = i + 1;
        if (!empty)
            break;
    }
    if (start < content.size())
        result << content.mid(start);
    return result;
}

// Removes every leading and trailing `c`, not just one; a text made only of `c` becomes empty.
QString trimmedOf(QString text, QChar c)
{
    while (text.startsWith(c))
        text.remove(0, 1);
    while (text.endsWith(c))
        text.chop(1);
    return text;
}

} // namespace

// Walks through the elements in angle brackets, copies the text between them unchanged and
// replaces each by what a reader should see.
QString SlackInbox::plain(const SlackMessage& message) const
{
    static const QRegularExpression element(QStringLiteral("<([^<>\\n]+)>"));
    const QString text = message.text.value_or(QString());
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = element.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(text).mid(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        const QString content = match.captured(1);
        const QStringList parts = pieces(content);
        // An element of nothing but bars, such as "<|>", is kept as written.
        if (parts.isEmpty()) {
            out += match.captured(0);
            continue;
        }
        // With a single piece both names refer to the same text.
        const QString& target = parts.first();
        const QString& shown = parts.last();
        if (target.startsWith(QLatin1Char('@'))) {
            const QString id = target.mid(1);
            // A user not in the directory appears with the bare id.
            const auto user = users.constFind(id);
            out += QLatin1Char('@') + (user != users.cend() ? user->label() : id);
        } else if (target.startsWith(QLatin1Char('#'))) {
            // "<#C1|general>" becomes "#general". Stripping first avoids a doubled "#" when the
            // shown text brings its own, as in "<#C1>".
            out += QLatin1Char('#') + trimmedOf(shown, QLatin1Char('#'));
        } else if (target.startsWith(QLatin1Char('!'))) {
            out += QLatin1Char('@') + target.mid(1);
        } else if (parts.size() == 2) {
            // "<x|y>" becomes "y (x)", so the target stays visible beside its label.
            out += shown + QStringLiteral(" (") + target + QLatin1Char(')');
        } else {
            out += content;
        }
    }
    out += QStringView(text).mid(copied);
    // Escapes are resolved after the elements, so escaped brackets are not taken for markup.
    // "&amp;" comes last: "&amp;lt;" must end as "&lt;", not as "<".
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

// Takes the first name that is known: "Du" for the user's own messages, the directory's label, the
// name sent with the message, the bare id, and "Slack" when there is none.
QString SlackInbox::sender(const SlackMessage& message) const
{
    if (message.user && *message.user == me)
        return QStringLiteral("Du");
    if (const auto user = users.constFind(message.user.value_or(QString())); user != users.cend())
        return user->label();
    if (message.username)
        return *message.username;
    if (message.user)
        return *message.user;
    return QStringLiteral("Slack");
}

QString SlackInbox::summary(const SlackMessage& message) const
{
    QString text = plain(message);
    // A message without text is represented by the name of its first file, if it has one.
    if (text.isEmpty()) {
        text = QStringLiteral("Anhang");
        if (message.files && !message.files->isEmpty() && message.files->first().name)
            text = *message.files->first().name;
    }
    // The limit covers the sender and the separator as well as the text.
    return graphemePrefix(sender(message) + QStringLiteral(" · ") + text, 150);
}

// Gives one record per room in the order of `rooms`; SlackConnection::rows relies on this when it
// joins the two by index.
QList<Record> SlackInbox::records() const
{
    QList<Record> list;
    list.reserve(rooms.size());
    for (const SlackRoom& room : rooms) {
        Record record;
        record.title = label(room);
        // Until a page has brought a preview, the line names the kind of conversation.
        if (const auto preview = previews.constFind(room.id); preview != previews.cend())
            record.sub = *preview;
        else if (room.direct())
            record.sub = QStringLiteral("Direktnachricht");
        else if (room.is_private.value_or(false))
            record.sub = QStringLiteral("Privater Channel");
        else
            record.sub = QStringLiteral("Channel");
        record.id = room.id;
        const auto state = states.constFind(room.id);
        // A room without a state has not been evaluated yet and counts as read.
        record.info = state != states.cend() && state->unread ? QStringLiteral("Neu") : QString();
        list.append(record);
    }
    return list;
}
