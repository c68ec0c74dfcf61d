#include "tiling/TilingRescue.h"

#include "base/CheckedFile.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "tiling/TilingWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include <signal.h>
#include <unistd.h>

namespace {
const QString fileName = QStringLiteral("tiling-frames.json");
// The file is kept at a multiple of this size with a spare beside it, so that it
// can still be rewritten once the runtime folder has filled up.
constexpr qint64 reserve = 16 * 1024;

bool readsTrue(const AXValue& value)
{
    const bool* flag = std::get_if<bool>(&value);
    return flag && *flag;
}

// A process that still runs and is this program (not a new process that got the
// number of one that ended).
bool runningInstance(qint32 pid)
{
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return false;
    const QString mine = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString theirs = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    return !mine.isEmpty() && mine == theirs;
}

std::optional<TilingRescue::Entry> entryOf(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const double id = object.value(QStringLiteral("id")).toDouble(-1);
    const double pid = object.value(QStringLiteral("pid")).toDouble(-1);
    const QRectF frame(object.value(QStringLiteral("x")).toDouble(NAN), object.value(QStringLiteral("y")).toDouble(NAN),
        object.value(QStringLiteral("width")).toDouble(NAN), object.value(QStringLiteral("height")).toDouble(NAN));
    if (!(id > 0 && id <= 0xffffffffu && std::floor(id) == id) || !(pid > 0 && pid <= 0x7fffffff))
        return std::nullopt;
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.y()) || !(frame.width() > 0) || !(frame.height() > 0)
        || !std::isfinite(frame.width()) || !std::isfinite(frame.height()))
        return std::nullopt;
    bool number = false;
    const quint64 element = object.value(QStringLiteral("element")).toString().toULongLong(&number);
    if (!number || element == 0)
        return std::nullopt;
    return TilingRescue::Entry { qint64(id), qint32(pid), element, frame,
        object.value(QStringLiteral("parked")).toBool() };
}
} // namespace

TilingRescue::TilingRescue(QString path)
    : path_(path.isEmpty() ? runtimeFolder() + QLatin1Char('/') + fileName : std::move(path))
{
}

QList<TilingRescue::Entry> TilingRescue::entriesOf(
    const QList<std::shared_ptr<TilingWindow>>& windows, const QSet<qint64>& parking)
{
    QList<Entry> entries;
    entries.reserve(windows.size());
    for (const auto& window : windows)
        entries.append(Entry { window->id, window->app.pid, window->element.ref, window->original,
            window->parked() || parking.contains(window->id) });
    return entries;
}

void TilingRescue::keep(const QList<std::shared_ptr<TilingWindow>>& windows, const QSet<qint64>& parking)
{
    keep(entriesOf(windows, parking));
}

void TilingRescue::keep(const QList<Entry>& entries)
{
    std::lock_guard lock(state_->mutex);
    // A write still queued is older than this one: it is left undone.
    ++state_->asked;
    write(*state_, entries);
}

void TilingRescue::keepLater(const QList<std::shared_ptr<TilingWindow>>& windows, SerialQueue& queue)
{
    QList<Entry> entries = entriesOf(windows, {});
    const quint64 asked = ++state_->asked;
    queue.async([rescue = TilingRescue(*this), asked, entries = std::move(entries)] {
        std::lock_guard lock(rescue.state_->mutex);
        if (rescue.state_->asked == asked)
            rescue.write(*rescue.state_, entries);
    });
}

void TilingRescue::write(State& state, const QList<Entry>& entries) const
{
    if (entries == state.written)
        return;
    if (entries.isEmpty()) {
        clear();
        state.written.clear();
        return;
    }
    QJsonArray list;
    for (const Entry& entry : entries)
        list.append(QJsonObject { { QStringLiteral("id"), double(entry.id) }, { QStringLiteral("pid"), entry.pid },
            { QStringLiteral("element"), QString::number(entry.element) }, { QStringLiteral("x"), entry.original.x() },
            { QStringLiteral("y"), entry.original.y() }, { QStringLiteral("width"), entry.original.width() },
            { QStringLiteral("height"), entry.original.height() }, { QStringLiteral("parked"), entry.parked } });
    const QJsonObject document { { QStringLiteral("pid"), qint64(QCoreApplication::applicationPid()) },
        { QStringLiteral("windows"), list } };
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Compact);
    // A file that would not be read back is not written; the one there stays, and
    // so does it when the write fails: the next change tries again.
    if (bytes.size() > maximumBytes)
        return;
    if (CheckedFile::replace(path_, bytes, { 0600, reserve }) == 0)
        state.written = entries;
}

void TilingRescue::clear() const
{
    CheckedFile::remove(path_);
}

std::optional<QList<TilingRescue::Entry>> TilingRescue::leftover() const
{
    CheckedFile::removeLeftovers(path_);
    QFile file(path_);
    if (!file.exists())
        return std::nullopt;
    const QFileInfo info(path_);
    // Only a regular file of ours that only we can read is ours to trust.
    const bool trusted = info.isFile() && !info.isSymLink() && info.ownerId() == ::getuid()
        && !(info.permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther))
        && info.size() <= maximumBytes;
    QJsonParseError error {};
    QJsonDocument document;
    if (trusted && file.open(QIODevice::ReadOnly))
        document = QJsonDocument::fromJson(file.read(maximumBytes), &error);
    file.close();
    if (!trusted || error.error != QJsonParseError::NoError || !document.isObject()) {
        // Not used, and not lost either: what it says may still be worth a look.
        if (info.ownerId() == ::getuid())
            CheckedFile::moveAside(path_, QStringLiteral(".defekt-"));
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // Any number may stand there: only one a process id can be is converted.
    const double noted = object.value(QStringLiteral("pid")).toDouble(0);
    const qint32 writer = noted > 0 && noted <= 0x7fffffff ? qint32(noted) : 0;
    if (writer != QCoreApplication::applicationPid() && runningInstance(writer))
        return std::nullopt;
    QList<Entry> entries;
    for (const QJsonValue& value : object.value(QStringLiteral("windows")).toArray())
        if (auto entry = entryOf(value))
            entries.append(*entry);
    return entries;
}

void TilingRescue::restore(const QList<Entry>& entries)
{
    Accessibility& ax = accessibility();
    for (const Entry& entry : entries) {
        if (workspace().hasTerminated(entry.pid))
            continue;
        const AXElement element { entry.pid, entry.element };
        // A number the window server gave to a window of another process since
        // is not the window that was moved.
        if (!std::holds_alternative<QString>(ax.attribute(element, AX::role)))
            continue;
        if (readsTrue(ax.attribute(element, AX::fullScreen)))
            continue;
        if (entry.parked && readsTrue(ax.attribute(element, AX::minimized)))
            ax.setAttribute(element, AX::minimized, false);
        ax.setAttribute(element, AX::size, entry.original.size());
        ax.setAttribute(element, AX::position, entry.original.topLeft());
        ax.setAttribute(element, AX::size, entry.original.size());
    }
}
