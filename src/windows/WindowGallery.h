#pragma once

#include "platform/Accessibility.h"
#include "platform/ScreenCapture.h"
#include "windows/WindowInfo.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GalleryPanel;

// The edge of the screen the opener's tile lies at; the gallery opens on the
// screen's side of the tile.
enum class GalleryEdge { bottom, left, right };

// What a gallery is opened for: an application's windows, shown at its tile.
struct GalleryRequest {
    QString name; // the application's name, the panel's title
    QIcon icon; // the tile's icon, on every card
    QList<qint32> pids; // the application's running instances, in order
    QRectF anchor; // the tile's frame, global coordinates (origin top left)
    QRectF screen; // the frame of the tile's screen
    GalleryEdge edge = GalleryEdge::bottom;
    double previewWidth = 200; // of a card
    qint64 maximumCards = 8; // on one page
    // Opened by hovering: an application with a single window opens nothing.
    bool automatic = false;
    // Thumbnails are off ("shelfNoShots"): small cards, no capture.
    bool noShots = false;
    // The panel's window level (that of the dock's pop-ups).
    int level = 22;
    // Runs on the main thread after a window was raised or closed through the
    // gallery, also when the gallery is gone by then: the tiles' counts are due.
    std::function<void()> windowsChanged;
};

// The glass panel of an application's windows at its dock tile: one card per
// window with its title, a thumbnail when screen capture is allowed and a close
// button, pages when there are more windows than fit. Clicking a card brings its
// window to the front (or, while the tiling window manager arranges it, jumps to
// it there). Main thread. The windows are collected on WindowInfo::access() and
// the thumbnails captured on background threads.
//
// The gallery ends itself when a window is chosen, when the permission check
// fails and when a hover finds one window; its opener ends it with stop() for
// every other reason. Either way closed() follows, once; drop the gallery then
// (deleteLater()).
class WindowGallery : public QObject {
    Q_OBJECT
public:
    // Heights of a card with and without a thumbnail, and of the permission button's row.
    static constexpr double cardHeight = 155;
    static constexpr double smallCardHeight = 58;
    static constexpr double permissionRow = 31;
    static constexpr double emptyHeight = 38;
    // The largest thumbnail asked for, in pixels.
    static constexpr int thumbnailWidth = 400;
    static constexpr int thumbnailHeight = 220;

    // Creates the panel and starts collecting the windows.
    explicit WindowGallery(GalleryRequest request, QObject* parent = nullptr);
    ~WindowGallery() override;

    // Builds the current page and shows the panel.
    void render();
    // Brings a window to the front, or closes it, and ends the gallery.
    void choose(const WindowInfo& window, bool close);
    // Shows the next (+1) or the previous (-1) page.
    void turn(int direction);
    // The permission button: confirms screen capture, then shows the thumbnails,
    // or ends the gallery when it is refused.
    void allowImages();
    // Ends the gallery: no capture, no answer counts any more, the panel goes.
    void stop();

    bool stopped() const { return stopped_; }
    const QList<WindowInfo>& rows() const { return rows_; }
    int offset() const { return offset_; }
    int limit() const { return limit_; }
    const GalleryRequest& request() const { return request_; }
    // The thumbnails of the page are being captured.
    bool capturing() const { return capturing_; }
    // The panel; its frame is in global coordinates. Shown once the windows are in.
    QWidget* panel() const;
    // The colour the panel's plate is filled with (an arrow under it takes it).
    QColor plateColour() const;
    // Where the panel's arrow points: the tile's middle.
    QPointF pointerTarget() const { return request_.anchor.center(); }

    // Cards per page on a screen of this width.
    static int cardsPerPage(double screenWidth, double previewWidth, qint64 maximumCards);
    // The thumbnail of a window of a process, at most thumbnailWidth x
    // thumbnailHeight pixels; none when the process shows no such window. Any
    // thread; it may wait for the window to draw itself, so not on the main one.
    static std::optional<Capture> thumbnail(qint32 pid, quint32 id);
    // What a card says of its window: its title, else its number, else its
    // position among all the windows (1 for the first).
    static QString cardText(const WindowInfo& window, int position);

    // The tiling window manager's part in choosing: given a window's element, it
    // jumps to the window and answers true when it arranges that window; false
    // leaves the window to the ordinary raise. Set by the tiling window manager.
    using TilingJump = std::function<bool(const AXElement&)>;
    static void setTilingJump(TilingJump jump);

Q_SIGNALS:
    // The windows are collected: the tile's window count.
    void counted(int windows);
    // The panel shows a page anew (its frame may have changed).
    void rendered();
    // The pointer came into the panel: a pending hide of the strip is off.
    void entered();
    // The pointer left the panel: the strip may hide soon.
    void left();
    // A window was chosen (after closed()): the strip may hide soon.
    void chosen();
    // The gallery has ended.
    void closed();

private:
    // A window of the page whose thumbnail is captured, and the card's views for it.
    struct Target {
        qint32 pid = 0;
        quint32 id = 0;
        QPointer<QWidget> image;
        QPointer<QWidget> placeholder;
    };
    void collected(QList<WindowInfo> rows);
    void capture(int index, int epoch);
    void showCaptured(int index, int epoch, const QImage& image, int error);

    GalleryRequest request_;
    std::unique_ptr<GalleryPanel> panel_;
    QList<WindowInfo> rows_;
    QList<Target> targets_; // of the current page
    int offset_ = 0;
    int limit_ = 1;
    int epoch_ = 0; // of the running capture; every render and stop starts a new one
    bool stopped_ = false;
    bool capturing_ = false;
};
