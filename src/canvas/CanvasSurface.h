#pragma once

#include "base/Clock.h"
#include "canvas/CanvasPointer.h"
#include "platform/PointerTaps.h"
#include "platform/Screens.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <array>
#include <memory>
#include <optional>

class CanvasDesktop;
class CanvasPaper;
class CanvasPlane;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;

// The running canvas's face on its display: the background panel behind every
// window, which holds the paper; the toolbar at the top centre with the window
// counter and nine buttons (zoom out, the zoom that goes back to 100 %, zoom in,
// show all, origin, the parking, grid and lock menus, quit); and the pin over the
// title of the window under the pointer, which locks and unlocks it. It also owns
// the pointer tap, whose gestures it carries out on the main thread.
//
// update() is cheap when nothing changed: each control is written only when the
// value it shows changed, the zoom title at most every 0.1 s, and the paper only
// while it shows outlines or the grid moved. Main thread only; every action does
// nothing once the desktop is gone.
class CanvasSurface : public QObject {
    Q_OBJECT
public:
    CanvasSurface(CanvasDesktop* owner, const ScreenInfo& screen, bool testing);
    ~CanvasSurface() override;

    void update(const CanvasPlane& plane, int visible, int total);
    void close();

    // The buttons' and menus' actions.
    void control(int tag);
    std::unique_ptr<QMenu> parkingMenu();
    std::unique_ptr<QMenu> lockMenu();
    std::unique_ptr<QMenu> gridMenu();
    void gridAction(int tag);
    void clickPin();

    void paintPin(qint64 id);
    void hidePin();
    // The pointer: native window drags and hover, and the pin placement.
    void trackNativeDrag(PointerEvent::Type type, const QPointF& point);
    void hover(const QPointF& point);
    // The window of the desktop's projected ones under the point, in the window
    // server's front-to-back order, its frame grown by 8 points.
    std::optional<qint64> windowAt(const QPointF& point) const;

    QPointer<CanvasDesktop> owner;
    CanvasPaper* paper = nullptr;
    QLabel* info = nullptr;
    std::array<QToolButton*, 9> buttons {}; // by tag: 1 zoom, 5 parking, 6 grid, 7 lock
    std::unique_ptr<QWidget> desktop; // the background panel
    std::unique_ptr<QWidget> toolbar;
    std::unique_ptr<QWidget> pinPanel;
    QToolButton* pin = nullptr;
    std::optional<qint64> pinID;
    QRectF pinArea; // global top-left: while the pointer stays inside, the pin stays
    QRectF pinFrame; // the pinned window's projected frame when the pin was placed
    TimerHandle hoverJob;
    QPointF pendingPoint;
    bool preview = false;
    std::unique_ptr<PointerTap> tap;
    std::unique_ptr<PointerTap> fallback;
    std::optional<qint64> carry;
    std::optional<QPointF> dragStart;
    std::optional<qint64> draggedWindow;
    int lastVisible = -1;
    int lastTotal = -1;
    int lastZoom = -1;
    double nextLabelUpdate = 0;
    TimerHandle labelJob;
    int pendingZoom = 100;
    QPointF paperOrigin; // global top-left position of the paper's top-left corner
    int sleepingCount = -1;
    int lockCount = -1;
    int currentStep = -1;
    int zoomTitles = 0; // how often the zoom title was written

    static constexpr double hoverDelay = 0.065;
    static constexpr double labelInterval = 0.1;
    static constexpr int menuTextLength = 68;

private:
    void installPointer();
    void carryOut(const CanvasPointer::Action& action);
    void showZoom();
    void placePin();
    QToolButton* button(int tag) const { return buttons[size_t(tag)]; }

    // Shared with the tap's thread, which may still be deciding while the
    // surface goes: the tap is let go first, and the machine lives on with it.
    std::shared_ptr<CanvasPointer> pointer_ = std::make_shared<CanvasPointer>();
    bool closed_ = false;
};
