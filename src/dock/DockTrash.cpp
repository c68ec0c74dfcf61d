#include "dock/DockTrash.h"

#include "base/Failure.h"
#include "base/LaunchOptions.h"
#include "base/Queues.h"
#include "base/XdgFolders.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/AppShell.h"
#include "platform/Automation.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TrashFolder {

namespace {

QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical);
}

} // namespace

bool makeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !makeFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

namespace {

// The name in the Trash for a try: "name", then "name.2", "name.3", …
QString candidate(const QString& name, int attempt)
{
    return attempt == 1 ? name : name + u'.' + QString::number(attempt);
}

} // namespace

QString dir()
{
    return Xdg::dataHome() + QStringLiteral("/Trash");
}

std::optional<int> count(const QString& trash, double limitSeconds)
{
    const QString files = trash + QStringLiteral("/files");
    const QFileInfo info(files);
    if (!info.exists())
        return 0; // a Trash never used holds nothing
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    int found = 0;
    QDirIterator it(files, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name != QLatin1String(".DS_Store") && name != QLatin1String(".localized"))
            ++found;
        if ((found & 255) == 0 && clock.elapsed() > limitSeconds * 1000)
            return std::nullopt;
    }
    return found;
}

bool refused(const QString& path, const QString& trash)
{
    // A link goes to the Trash as itself: what it points to stays where it is.
    const QFileInfo info(path);
    const QString item
        = info.isSymLink() ? QDir::cleanPath(resolved(info.absolutePath()) + u'/' + info.fileName()) : resolved(path);
    if (item == QLatin1String("/") || item == resolved(QDir::homePath()))
        return true;
    const QString holder = resolved(trash);
    return holder == item || holder.startsWith(item + u'/');
}

QString move(const QString& path, const QString& trash)
{
    const QFileInfo source(path);
    const QString shown = source.fileName().isEmpty() ? path : source.fileName();
    if (!source.exists() && !source.isSymLink())
        throw Failure(QStringLiteral("„%1“ wurde nicht gefunden.").arg(shown));
    if (refused(path, trash))
        throw Failure(QStringLiteral("„%1“ kann nicht in den Papierkorb gelegt werden.").arg(shown));
    const QString files = trash + QStringLiteral("/files");
    const QString info = trash + QStringLiteral("/info");
    if (!makeFolder(files) || !makeFolder(info))
        throw Failure(QStringLiteral("Der Papierkorb kann nicht angelegt werden."));

    const QString absolute = QDir::cleanPath(source.absoluteFilePath());
    const QByteArray record = QByteArrayLiteral("[Trash Info]\nPath=") + QUrl::toPercentEncoding(absolute, "/")
        + QByteArrayLiteral("\nDeletionDate=")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString name = candidate(source.fileName(), attempt);
        const QString target = files + u'/' + name;
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        // The info file is made first and exclusively: it claims the name.
        const QByteArray infoPath = QFile::encodeName(info + u'/' + name + QStringLiteral(".trashinfo"));
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw Failure(QStringLiteral("Der Papierkorb kann nicht beschrieben werden."));
        }
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size();
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(infoPath.constData());
            throw Failure(QStringLiteral("Der Papierkorb kann nicht beschrieben werden."));
        }
        if (::rename(QFile::encodeName(absolute).constData(), QFile::encodeName(target).constData()) == 0)
            return name;
        const int error = errno;
        ::unlink(infoPath.constData());
        if (error == EXDEV)
            throw Failure(QStringLiteral("„%1“ liegt auf einem anderen Datenträger als der Papierkorb.").arg(shown));
        if (error == EACCES || error == EPERM)
            throw Failure(QStringLiteral("Keine Berechtigung, „%1“ in den Papierkorb zu legen.").arg(shown));
        throw Failure(QStringLiteral("„%1“ konnte nicht in den Papierkorb gelegt werden.").arg(shown));
    }
    throw Failure(QStringLiteral("„%1“ konnte nicht in den Papierkorb gelegt werden.").arg(shown));
}

QStringList moveAll(const QStringList& paths, const QString& trash, double limitSeconds)
{
    QElapsedTimer clock;
    clock.start();
    QStringList failures;
    for (const QString& path : paths) {
        if (clock.elapsed() > limitSeconds * 1000) {
            failures.append(
                QStringLiteral("„%1“ blieb liegen: Zeitlimit überschritten.").arg(QFileInfo(path).fileName()));
            continue;
        }
        try {
            move(path, trash);
        } catch (const Failure& failure) {
            failures.append(failure.message());
        }
    }
    return failures;
}

} // namespace TrashFolder

const QString DockTrash::finderScript
    = QStringLiteral("tell application \"Finder\"\nactivate\nopen trash\nreturn count of items of trash\nend tell");

DockTrash::DockTrash(QObject* parent)
    : QObject(parent)
{
}

DockTrash::~DockTrash() = default;

QString DockTrash::dir()
{
    return TrashFolder::dir();
}

void DockTrash::refresh()
{
    if (!owner)
        return;
    const QUuid made = QUuid::createUuid();
    ticket = made;
    const QString trash = dir();
    std::function<std::optional<int>(const QString&)> counting = counter;
    if (!counting)
        counting = [](const QString& folder) { return TrashFolder::count(folder, countLimit); };
    inBackground(
        this, [trash, counting] { return counting(trash); },
        [made](DockTrash& self, Outcome<std::optional<int>> outcome) {
            if (self.ticket != made)
                return;
            const std::optional<int> value = outcome.value ? *outcome.value : std::nullopt;
            self.display(value);
            if (value)
                self.observe();
        });
}

void DockTrash::observe()
{
    if (!owner)
        return;
    if (!watch_) {
        watch_ = std::make_unique<QFileSystemWatcher>();
        connect(watch_.get(), &QFileSystemWatcher::directoryChanged, this, [this] { changed(); });
    }
    // The files/ folder and the Trash that holds it; while there is none, the
    // nearest folder above it that exists, so that a Trash made later (or the
    // folders above it) is noticed too.
    const QString trash = dir();
    const QString files = trash + QStringLiteral("/files");
    QStringList wanted;
    if (QFileInfo(files).isDir()) {
        wanted = { files, trash };
    } else {
        QString above = QFileInfo(files).absolutePath();
        while (!QFileInfo(above).isDir() && above != QLatin1String("/"))
            above = QFileInfo(above).absolutePath();
        wanted = { above };
    }
    const QStringList watched = watch_->directories();
    for (const QString& path : watched)
        if (!wanted.contains(path))
            watch_->removePath(path);
    bool moved = false;
    for (const QString& path : std::as_const(wanted))
        if (!watched.contains(path)) {
            watch_->addPath(path);
            moved = true;
        }
    // The watch moved to folders made meanwhile: what happened in them before
    // it got there is counted too.
    if (moved && !watched.isEmpty())
        changed();
}

bool DockTrash::watching() const
{
    return watch_ && !watch_->directories().isEmpty();
}

void DockTrash::changed()
{
    settle_.cancel();
    settle_ = appClock().after(settleDelay, this, [this] { refresh(); });
}

void DockTrash::display(std::optional<int> value)
{
    count = value;
    if (!owner)
        return;
    for (ShelfStrip* strip : std::as_const(owner->strips))
        if (strip)
            strip->showTrash(value);
}

void DockTrash::stop()
{
    ticket = QUuid::createUuid();
    settle_.cancel();
    settle_ = {};
    watch_.reset();
    owner = nullptr;
}

void DockTrash::open()
{
    Automation& scripts = automation();
    if (scripts.available()) {
        try {
            bool ok = false;
            const int answered = scripts.osascript({ QStringLiteral("-e"), finderScript }, 5).trimmed().toInt(&ok);
            if (ok) {
                display(answered);
                return;
            }
        } catch (const std::exception&) {
            // Refused or absent: the folder itself opens below.
        }
    }
    const QString files = dir() + QStringLiteral("/files");
    TrashFolder::makeFolder(files);
    if (workspace().openFile(files))
        return;
    appShell().toast(QStringLiteral("Papierkorb"),
        QStringLiteral("Bitte Finder unter Datenschutz & Sicherheit → Automation erlauben."));
}

void DockTrash::recycle(const QStringList& paths)
{
    const QString trash = dir();
    inBackground(
        this, [paths, trash] { return TrashFolder::moveAll(paths, trash, moveLimit); },
        [](DockTrash& self, Outcome<QStringList> outcome) {
            const QStringList failures = outcome.value ? *outcome.value : QStringList { outcome.failure };
            if (!failures.isEmpty()) {
                QString text = failures.first();
                if (failures.size() > 1)
                    text += QStringLiteral(" (%1 weitere nicht verschoben)").arg(failures.size() - 1);
                appShell().toast(QStringLiteral("Papierkorb"), text);
            }
            self.refresh();
        });
}
