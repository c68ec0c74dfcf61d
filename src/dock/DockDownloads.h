#pragma once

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
class QButtonGroup;
class ShelfStrip;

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
// What shows of it: at most the room above the dock, but never less than 80.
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
} // namespace DownloadModes

// One entry of the downloads: its picture and, except in the icons view, its name.
class DownloadCell : public QWidget {
    Q_OBJECT
public:
    DownloadCell(const QString& path, DownloadMode mode, QWidget* parent);
    QString path;
    DownloadMode mode;
    QLabel* icon = nullptr;
    QLabel* name = nullptr;
    // Shows a picture, fitted into the icon's square keeping its proportions.
    void display(const QImage& image);

Q_SIGNALS:
    void activated(const QString& path);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> pressed_;
};

// The content of the downloads stack for one strip: the header with the
// folder's button and the view switch, and the newest entries in the chosen
// view, with pictures made in the background (two at a time) and kept across
// view changes. A stack hosts it as its content and closes when it asks to.
class DownloadsView : public QWidget {
    Q_OBJECT
public:
    // `files`: the entries (newest first), none when the folder could not be
    // read; `room`: the height left above the dock.
    DownloadsView(
        std::optional<QStringList> files, QString directory, double room, double scale, QWidget* parent = nullptr);
    ~DownloadsView() override;

    std::optional<QStringList> files;
    QString directory;
    double room = 0;
    double scale = 1;
    DownloadMode mode = DownloadMode::list;
    QHash<QString, QImage> previews;
    QHash<QString, QPointer<DownloadCell>> cells;
    // The document view holding the cells, and whether it scrolls.
    QPointer<QWidget> document;
    bool scrolls = false;
    QPointer<QLabel> message;
    QPointer<QAbstractButton> header;
    QList<QPointer<QAbstractButton>> switches;

    // Draws everything anew for `mode`.
    void render();
    // The view switch: another mode is stored and shown; the same one changes nothing.
    void change(int index);
    // Closes the stack and opens the folder in the file manager.
    void openFolder();
    // Shows a picture for an entry (kept for later renderings).
    void display(const QImage& image, const QString& path);
    // No more pictures; queued loads are dropped.
    void cancel();
    // Pictures on their way.
    int pending() const { return pending_; }

Q_SIGNALS:
    // An entry or the folder was opened: the stack closes.
    void closeRequested();
    // A picture arrived (tests wait for it).
    void pictured(const QString& path);

private:
    void load(const QString& path);
    QThreadPool reader_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    bool started_ = false;
    int pending_ = 0;
};
