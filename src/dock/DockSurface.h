#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class DockSegmentDrag;
class ShelfStrip;

// Every floating window of the own dock: a strip's panel and its auto-hide edge,
// and the dock's pop-ups. It never takes the focus from the active application
// (unless text is typed into it, `editing`), shows on every desktop, and stays
// stacked by its level above the desktop's own panels: `level` is the offset over
// the system dock's level (+1 strips and edges, +2 side folders and the window
// previews, +3 the lens, +4 stacks, +6 the hold outline, +7 drag ghosts, +8 a
// folder being moved).
class DockSurface : public QWidget {
    Q_OBJECT
public:
    // The level of the system's dock; a surface's level is this plus its offset.
    static constexpr int systemDockLevel = 20;

    // `extra`: further window flags (the lens lets the pointer through).
    DockSurface(int level, ShelfStrip* owner = nullptr, Qt::WindowFlags extra = {});
    ~DockSurface() override;

    // The strip the surface belongs to; only then does it route the pointer.
    QPointer<ShelfStrip> owner;
    int level() const { return level_; }
    // The Control-drag of a whole segment under way on this panel.
    std::unique_ptr<DockSegmentDrag> segmentDrag;
    // Text is typed into it; only then may it become the key window.
    bool editing = false;
    // Takes the keyboard while `editing`; nothing otherwise.
    void takeKeyboard();

    // What the surface does with a press before its views see it: ends the strip's
    // hover, and gives a press into the open search field's area to the field.
    // True when it consumed the press.
    bool routePress(const QPointF& inWindow, Qt::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    int level_;
};
