#include "platform/real/AtspiFields.h"

#include "platform/real/AtspiCalls.h"
#include "platform/real/AtspiMenus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>
#include <deque>

namespace {
using namespace atspi;
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");

// What one look-up may cost at most: elements looked at.
constexpr int maximumElements = 600;

// A reply of one boolean (or of nothing) that says yes.
bool saidYes(const QDBusMessage& reply)
{
    if (!succeeded(reply))
        return false;
    return reply.arguments().isEmpty() || reply.arguments().first().toBool();
}

std::optional<int> integer(const QDBusMessage& reply, int index = 0)
{
    if (!succeeded(reply) || reply.arguments().size() <= index)
        return std::nullopt;
    bool ok = false;
    const int value = reply.arguments().at(index).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The UTF-16 place of the code point `points` of the text (its end when beyond).
qint64 unitsOf(const QString& text, qint64 points)
{
    qint64 units = 0;
    for (qint64 seen = 0; seen < points && units < text.size(); ++seen)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return units;
}

// The code points before the UTF-16 place of the text.
qint64 pointsOf(const QString& text, qint64 units)
{
    units = std::clamp<qint64>(units, 0, text.size());
    qint64 points = 0;
    for (qint64 i = 0; i < units; ++i)
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++points;
    return points;
}

} // namespace

AtspiFields& AtspiFields::shared()
{
    static AtspiFields fields;
    return fields;
}

std::optional<AtspiFields::Node> AtspiFields::node(quint32 handle) const
{
    if (handle == 0 || handle > nodes_.size())
        return std::nullopt;
    return nodes_[handle - 1];
}

quint32 AtspiFields::handle(const Node& node)
{
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].service == node.service && nodes_[i].path == node.path)
            return quint32(i + 1);
    // Full: the elements handed out so far no longer compare equal to anything.
    if (nodes_.size() >= maximumFields)
        nodes_.clear();
    nodes_.push_back(node);
    return quint32(nodes_.size());
}

std::optional<QDBusConnection> AtspiFields::bus()
{
    auto found = AtspiMenus::shared().busNow();
    if (!found)
        return std::nullopt;
    if (found->second != address_) {
        nodes_.clear();
        address_ = found->second;
    }
    return found->first;
}

quint32 AtspiFields::focused(qint32 pid, double timeout)
{
    std::lock_guard lock(mutex_);
    timeoutMs_ = std::clamp(int(timeout * 1000), 1, 25000);
    std::optional<QDBusConnection> connection = bus();
    if (!connection || pid <= 0)
        return 0;
    const Call call { *connection, timeoutMs_ };

    const auto programs = call.children(registryService, rootPath);
    if (!programs)
        return 0;
    std::optional<std::pair<QString, QString>> program;
    for (const auto& candidate : *programs) {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), { candidate.first });
        if (succeeded(reply) && !reply.arguments().isEmpty() && reply.arguments().first().toUInt() == quint32(pid)) {
            program = candidate;
            break;
        }
    }
    if (!program)
        return 0;
    const std::optional<QVariant> toolkit = call.property(
        program->first, program->second, QStringLiteral("org.a11y.atspi.Application"), QStringLiteral("ToolkitName"));
    const bool utf16 = toolkit && toolkit->toString().compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0;
    const auto windows = call.children(program->first, program->second);
    if (!windows)
        return 0;

    // The active window first (whatever role a program gives its windows).
    QList<std::pair<QString, QString>> active, others;
    for (const auto& window : windows->mid(0, maximumWindows)) {
        const std::optional<quint64> states = call.states(window.first, window.second);
        (states && has(*states, stateActive) ? active : others).append(window);
    }
    int looked = 0;
    for (const auto& window : active + others) {
        std::deque<std::pair<QString, QString>> queue { window };
        while (!queue.empty() && looked < maximumElements) {
            const auto current = queue.front();
            queue.pop_front();
            ++looked;
            const std::optional<quint64> states = call.states(current.first, current.second);
            if (!states)
                continue;
            if (has(*states, stateFocused) && current != window)
                return handle(Node { current.first, current.second, utf16 });
            // Nothing hidden has the focus; tables and lists that manage their
            // rows would be too many to walk.
            if (!has(*states, stateShowing) || has(*states, stateManagesDescendants))
                continue;
            const std::optional<quint32> role = call.role(current.first, current.second);
            if (role && (*role == roleMenu || *role == rolePopupMenu || *role == roleMenuBar || *role == roleMenuItem))
                continue;
            if (const auto below = call.children(current.first, current.second))
                for (const auto& child : *below)
                    queue.push_back(child);
        }
    }
    return 0;
}

std::optional<AtspiFields::Facts> AtspiFields::facts(quint32 field)
{
    std::lock_guard lock(mutex_);
    const std::optional<Node> target = node(field);
    std::optional<QDBusConnection> connection = target ? bus() : std::nullopt;
    if (!connection || !node(field))
        return std::nullopt;
    const Call call { *connection, timeoutMs_ };
    const std::optional<quint32> role = call.role(target->service, target->path);
    const std::optional<quint64> states = call.states(target->service, target->path);
    if (!role || !states)
        return std::nullopt;
    Facts facts;
    facts.editable = has(*states, stateEditable);
    facts.enabled = has(*states, stateEnabled) || has(*states, stateSensitive);
    switch (*role) {
    case rolePasswordText:
        facts.kind = Kind::password;
        break;
    case roleComboBox:
        facts.kind = Kind::comboBox;
        break;
    case roleText:
    case roleEntry:
    case roleParagraph:
        facts.kind = has(*states, stateMultiLine) ? Kind::multiLine : Kind::singleLine;
        break;
    default:
        facts.kind = Kind::other;
    }
    const QDBusMessage interfaces
        = call(target->service, target->path, accessibleInterface, QStringLiteral("GetInterfaces"));
    if (succeeded(interfaces) && !interfaces.arguments().isEmpty()) {
        const QStringList names = interfaces.arguments().first().toStringList();
        facts.hasText = names.contains(textInterface);
        facts.hasEditableText = names.contains(editableTextInterface);
    }
    return facts;
}

std::optional<QString> AtspiFields::wholeText(QDBusConnection& bus, const Node& target)
{
    const Call call { bus, timeoutMs_ };
    const QDBusMessage reply = call(target.service, target.path, textInterface, QStringLiteral("GetText"), { 0, -1 });
    if (!succeeded(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().toString();
}

std::optional<AtspiFields::Range> AtspiFields::selection(quint32 field)
{
    std::lock_guard lock(mutex_);
    const std::optional<Node> target = node(field);
    std::optional<QDBusConnection> connection = target ? bus() : std::nullopt;
    if (!connection || !node(field))
        return std::nullopt;
    const Call call { *connection, timeoutMs_ };
    std::optional<int> start, end;
    if (integer(call(target->service, target->path, textInterface, QStringLiteral("GetNSelections"))).value_or(0) > 0) {
        const QDBusMessage reply
            = call(target->service, target->path, textInterface, QStringLiteral("GetSelection"), { 0 });
        start = integer(reply, 0);
        end = integer(reply, 1);
    }
    if (!start || !end || *end <= *start) {
        std::optional<QVariant> caret
            = call.property(target->service, target->path, textInterface, QStringLiteral("CaretOffset"));
        if (!caret)
            return std::nullopt;
        bool ok = false;
        start = end = caret->toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (*start < 0)
        return std::nullopt;
    if (target->utf16)
        return Range { *start, *end - *start };
    const std::optional<QString> text = wholeText(*connection, *target);
    if (!text)
        return std::nullopt;
    const qint64 from = unitsOf(*text, *start);
    return Range { from, unitsOf(*text, *end) - from };
}

bool AtspiFields::select(quint32 field, Range range)
{
    std::lock_guard lock(mutex_);
    const std::optional<Node> target = node(field);
    std::optional<QDBusConnection> connection = target ? bus() : std::nullopt;
    if (!connection || !node(field) || range.location < 0 || range.length < 0)
        return false;
    const Call call { *connection, timeoutMs_ };
    qint64 start = range.location, end = range.location + range.length;
    if (!target->utf16) {
        const std::optional<QString> text = wholeText(*connection, *target);
        if (!text)
            return false;
        start = pointsOf(*text, start);
        end = pointsOf(*text, end);
    }
    const int selections
        = integer(call(target->service, target->path, textInterface, QStringLiteral("GetNSelections"))).value_or(0);
    if (range.length == 0) {
        for (int i = selections - 1; i >= 0; --i)
            call(target->service, target->path, textInterface, QStringLiteral("RemoveSelection"), { i });
        return saidYes(
            call(target->service, target->path, textInterface, QStringLiteral("SetCaretOffset"), { int(start) }));
    }
    if (selections > 0)
        return saidYes(call(
            target->service, target->path, textInterface, QStringLiteral("SetSelection"), { 0, int(start), int(end) }));
    return saidYes(
        call(target->service, target->path, textInterface, QStringLiteral("AddSelection"), { int(start), int(end) }));
}

std::optional<QString> AtspiFields::text(quint32 field, Range range)
{
    std::lock_guard lock(mutex_);
    const std::optional<Node> target = node(field);
    std::optional<QDBusConnection> connection = target ? bus() : std::nullopt;
    if (!connection || !node(field) || range.location < 0 || range.length < 0)
        return std::nullopt;
    const std::optional<QString> whole = wholeText(*connection, *target);
    if (!whole || range.location + range.length > whole->size())
        return std::nullopt;
    return whole->mid(range.location, range.length);
}

bool AtspiFields::replaceSelection(quint32 field, const QString& replacement)
{
    const std::optional<Range> selected = selection(field);
    if (!selected)
        return false;
    std::lock_guard lock(mutex_);
    const std::optional<Node> target = node(field);
    std::optional<QDBusConnection> connection = target ? bus() : std::nullopt;
    if (!connection || !node(field))
        return false;
    const Call call { *connection, timeoutMs_ };
    const std::optional<QString> before = wholeText(*connection, *target);
    if (!before)
        return false;
    const auto busOffset = [&](qint64 units) { return int(target->utf16 ? units : pointsOf(*before, units)); };
    const int start = busOffset(selected->location);
    const int end = busOffset(selected->location + selected->length);
    if (end > start
        && !saidYes(
            call(target->service, target->path, editableTextInterface, QStringLiteral("DeleteText"), { start, end })))
        return false;
    const int length = int(target->utf16 ? replacement.size() : replacement.toUcs4().size());
    if (!replacement.isEmpty()
        && !saidYes(call(target->service, target->path, editableTextInterface, QStringLiteral("InsertText"),
            { start, replacement, length })))
        return false;
    // Programs differ in where an inserted text leaves the caret: after it.
    call(target->service, target->path, textInterface, QStringLiteral("SetCaretOffset"), { start + length });
    return true;
}
