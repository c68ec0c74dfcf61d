/*
 * Keeps the draft in the dock settings and saves it off the main thread against a deadline. A save
 * hands a copy of the text to the installed writer, or to the built-in one that creates a Markdown
 * file, and the outcome returns to the main thread. A run number ties each outcome to its save, so
 * one that arrives after the deadline leaves the state and the draft as they are.
 */
#include "dock/QuickNote.h"

#include "base/CheckedFile.h"
#include "base/Failure.h"
#include "base/Queues.h"
#include "base/XdgFolders.h"
#include "dock/DockPrefs.h"
#include "platform/Pasteboard.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>

#include <cerrno>
#include <mutex>

namespace {
// Guards the writer slot below, which is shared by all notes.
std::mutex writerMutex;
QuickNote::Writer& installedWriter()
{
    static QuickNote::Writer writer;
    return writer;
}
} // namespace

QuickNote::QuickNote(QObject* parent)
    : QObject(parent)
{
}

QuickNote::~QuickNote()
{
    // The deadline's callback uses this object, so it must not fire after it is gone.
    deadline_.cancel();
}

QString QuickNote::draft() const
{
    return DockPrefs::dockQuickNote.value();
}

void QuickNote::setDraft(const QString& text)
{
    DockPrefs::dockQuickNote.set(text);
    Q_EMIT changed();
}

QString QuickNote::status() const
{
    return failed_ ? QStringLiteral("Automation prüfen") : QStringLiteral("Lokaler Entwurf");
}

bool QuickNote::canSave() const
{
    return !saving_ && !draft().trimmed().isEmpty();
}

void QuickNote::copy() const
{
    const QString text = draft();
    if (!text.isEmpty())
        pasteboard().setText(text);
}

void QuickNote::setWriter(Writer writer)
{
    std::lock_guard lock(writerMutex);
    installedWriter() = std::move(writer);
}

QString QuickNote::writeNote(const QString& text)
{
    const QString folder = Xdg::documentsFolder();
    if (!QDir().mkpath(folder))
        throw Failure(QStringLiteral("Der Ordner „%1“ lässt sich nicht anlegen.").arg(folder));
    QByteArray bytes = text.toUtf8();
    if (!bytes.endsWith('\n'))
        bytes.append('\n');
    const QString stem = QStringLiteral("Schnellnotiz ")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    // The text is first written in full under a hidden name in the same folder and then renamed,
    // so the visible file does not appear half written.
    const QString spare = folder + QStringLiteral("/.") + stem + QStringLiteral(".md.neu");
    if (int error = CheckedFile::replace(spare, bytes, { 0644, 0 }))
        throw Failure(
            QStringLiteral("Die Notiz lässt sich nicht sichern: %1").arg(QString::fromLocal8Bit(strerror(error))));
    // Two notes saved within one second share a stem. The first is "stem.md", the next "stem
    // 2.md", up to "stem 999.md"; an error other than a taken name ends the search.
    for (int n = 1; n < 1000; ++n) {
        const QString path
            = folder + u'/' + stem + (n == 1 ? QString() : QStringLiteral(" %1").arg(n)) + QStringLiteral(".md");
        const int error = CheckedFile::renameWithoutReplacing(spare, path);
        if (error == 0)
            return path;
        if (error != EEXIST)
            break;
    }
    // Removes the hidden file so that a failed save leaves no stray copy behind.
    CheckedFile::remove(spare);
    throw Failure(QStringLiteral("Die Notiz lässt sich nicht sichern."));
}

void QuickNote::save()
{
    if (!canSave())
        return;
    const QString text = draft();
    saving_ = true;
    const quint64 run = ++run_;
    Writer writer;
    {
        // The lock covers only the copy; the writer runs without it, so a slow save does not hold
        // up setWriter.
        std::lock_guard lock(writerMutex);
        writer = installedWriter();
    }
    if (!writer)
        writer = writeNote;
    QPointer<QuickNote> self(this);
    background([self, run, text, writer] {
        BlockingWait waiting; // a folder on a network drive may hang
        bool ok = true;
        try {
            writer(text);
        } catch (const std::exception&) {
            ok = false;
        }
        onMain([self, run, ok, text] {
            if (self)
                self->finish(run, ok, text);
            else if (ok && DockPrefs::dockQuickNote.value() == text)
                DockPrefs::dockQuickNote.set(QString()); // the card went away meanwhile
        });
    });
    // A save that hangs ends as failed; what it does later changes nothing here.
    deadline_ = appClock().after(saveSeconds, this, [this, run] {
        if (run == run_ && saving_) {
            // Raising the number makes the late outcome of this save fail the comparison in
            // finish.
            ++run_;
            saving_ = false;
            failed_ = true;
            Q_EMIT changed();
        }
    });
    Q_EMIT changed();
}

void QuickNote::finish(quint64 run, bool ok, const QString& text)
{
    if (run != run_) {
        Q_EMIT changed(); // a save given up on: it changes nothing, but has ended
        return;
    }
    deadline_.cancel();
    saving_ = false;
    failed_ = !ok;
    // Text typed while the save was running differs from what was saved, so it stays as the draft.
    if (ok && draft() == text)
        setDraft(QString());
    Q_EMIT changed();
}
