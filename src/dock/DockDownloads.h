#pragma once

#include "dock/DockStack.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QAbstractButton;

// How the downloads stack shows its entries ("dockDownloadView").
enum class DownloadMode { list = 0, named = 1, icons = 2 };

namespace DownloadModes {
struct Metrics {
    int columns;
    double width; // the stack's width
    double row; // one row's height
    double picture; // the side of an entry's picture
};
Metrics of(DownloadMode mode);
// "dockDownloadView": 1 and 2 their views, anything else the list.
DownloadMode stored();
// The height of the entries: whole rows for n entries, or 68 for none.
double contentHeight(DownloadMode mode, qsizetype n);
// What shows of it: at most the room above the dock less 90, but never less than 80.
double visibleHeight(DownloadMode mode, qsizetype n, double room);
// The whole stack's height: the entries' part and 67 for header and margins.
inline constexpr double chrome = 67;
// The load of one picture: an image file's thumbnail at most `pixels` on its
// longer side, decoded with its orientation applied; none for anything else,
// for images larger than `pixelLimit` pixels and for what cannot be decoded.
QImage thumbnail(const QString& path, int pixels);
inline constexpr qint64 pixelLimit = 64LL * 1024 * 1024;
// The desktop's icon for the entry, else one of ours (a folder or a sheet).
QImage icon(const QString& path, int pixels);
// The cells' layout of a view.
StackCell::Mode cellMode(DownloadMode mode);
} // namespace DownloadModes

// What a downloads stack shows: the header with the folder's button and the view
// switch, and the newest entries in the chosen view as the stack's cells, with
// pictures made in the background (two at a time) and kept across view changes.
// Held by its stack, which cancels it when it goes; main thread only.
class DownloadSession : public StackContent {
    Q_OBJECT
public:
    // `files`: the entries (newest first), none when the folder could not be read.
    DownloadSession(DockStack* owner, std::optional<QStringList> files, QString directory);
    ~DownloadSession() override;

    QPointer<DockStack> owner;
    std::optional<QStringList> files;
    QString directory;
    DownloadMode mode = DownloadMode::list;
    QHash<QString, QImage> previews;
    QHash<QString, QPointer<StackCell>> cells;
    // The document view holding the cells, and whether it scrolls.
    QPointer<QWidget> document;
    bool scrolls = false;
    QPointer<QLabel> message;
    QPointer<QAbstractButton> header;
    QList<QPointer<QAbstractButton>> switches;

    // The room above the dock on the strip's screen.
    double room() const;
    // Draws the stack anew for `mode`.
    void render();
    // The view switch: another mode is stored and shown; the same one changes nothing.
    void change(int index);
    // Closes the stack and opens the folder in the file manager.
    void openFolder();
    // Shows a picture for an entry (kept for later renderings).
    void display(const QImage& image, const QString& path);
    // No more pictures; queued loads are dropped.
    void cancel() override;
    bool cancelled() const { return cancelled_->load(); }
    // Pictures on their way.
    int pending() const { return pending_; }

Q_SIGNALS:
    // A picture arrived (tests wait for it).
    void pictured(const QString& path);

private:
    void load(const QString& path, double scale);
    QThreadPool reader_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    bool started_ = false;
    int pending_ = 0;
};
