#include "tiling/TilingCommand.h"

#include <QHash>

#include <limits>

namespace {
QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}
} // namespace

const QList<TilingCommand>& TilingCommand::actions()
{
    static const QList<TilingCommand> table = [] {
        QList<TilingCommand> built;
        for (const TilingCommandTable::Entry& entry : TilingCommandTable::entries())
            built.append(
                { text(entry.name), text(entry.icon), text(entry.command), text(entry.shortcut), entry.effect });
        return built;
    }();
    return table;
}

const TilingCommand* TilingCommand::find(QStringView command)
{
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> built;
        const QList<TilingCommand>& table = actions();
        for (qsizetype i = 0; i < table.size(); ++i)
            built.insert(table[i].command, i);
        return built;
    }();
    const auto found = index.constFind(command.toString());
    return found == index.cend() ? nullptr : &actions()[*found];
}

const QList<TilingKey>& TilingCommand::keys()
{
    static const QList<TilingKey> table = [] {
        QList<TilingKey> built;
        for (const TilingCommandTable::Key& key : TilingCommandTable::keys())
            built.append({ key.code, key.modifiers, text(key.command) });
        return built;
    }();
    return table;
}

const QStringList& TilingCommand::portExcluded()
{
    static const QStringList excluded = [] {
        QStringList built;
        for (std::string_view command : TilingCommandTable::portExcluded())
            built.append(text(command));
        return built;
    }();
    return excluded;
}

QStringList TilingCommand::portCommands()
{
    QStringList accepted;
    for (const std::string& command : TilingCommandTable::portCommands())
        accepted.append(text(command));
    return accepted;
}

QStringList TilingCommand::words(QStringView command)
{
    QStringList result;
    for (QStringView piece : command.split(u' ', Qt::SkipEmptyParts))
        result.append(piece.toString());
    return result;
}

QString TilingCommand::lastWord(QStringView command)
{
    const QStringList all = words(command);
    return all.isEmpty() ? QString() : all.last();
}

std::optional<qint64> TilingCommand::number(QStringView word)
{
    bool negative = false;
    if (word.startsWith(u'+') || word.startsWith(u'-')) {
        negative = word.front() == u'-';
        word = word.mid(1);
    }
    if (word.isEmpty())
        return std::nullopt;
    // Beyond the range of a 64-bit integer no workspace or scratchpad can be
    // meant; such a text is no number rather than a wrapped one.
    qint64 value = 0;
    for (QChar ch : word) {
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        const int digit = ch.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int TilingCommand::direction(QStringView command)
{
    return command.endsWith(u"left") || command.endsWith(u"up") ? -1 : 1;
}

int TilingCommand::nextMonitor(int screen, int count, QStringView command)
{
    if (count <= 0)
        return screen;
    const int step = lastWord(command) == u"next" ? 1 : -1;
    return ((screen + step) % count + count) % count;
}
