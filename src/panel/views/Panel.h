#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QDialog;

// A borderless floating window: the launcher, the toast cards and other floating
// surfaces. It can always take the keyboard, even without a title bar. Whoever
// creates one configures it.
class Panel : public QWidget {
    Q_OBJECT
public:
    // Window levels; a higher one floats above a lower one.
    static constexpr int floatingLevel = 3;
    static constexpr int popUpMenuLevel = 101;

    // `nonActivating`: showing or clicking it never takes the keyboard from the
    // application the user works in (toast cards).
    Panel(const QRect& contentRect, bool nonActivating, QWidget* parent = nullptr);

    bool canBecomeKey() const { return true; }
    bool canBecomeMain() const { return true; }

    // Hides the panel, after telling whoever listens (orderingOut).
    virtual void orderOut();
    // Shows it in front without taking the keyboard.
    void orderFront();
    // Shows it in front and gives it the keyboard.
    void makeKeyAndOrderFront();
    // Shows it in front whatever the application's activation (toast cards).
    void orderFrontRegardless();
    bool isKey() const;

    // Hosts the root view: the content fills the panel, clipped to a rounded shape
    // of radius 28, and draws each of its pixels (call before the panel shows).
    void setMainContent(QWidget* view);
    // Clips the panel to a rounded outline of this radius (0: none).
    void setCornerRadius(double radius);
    // Replaces the content; nullptr removes (and deletes) it.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }

    // Moves the panel's top-left corner (global coordinates).
    void setFrameOrigin(const QPointF& origin);
    QRectF frame() const { return QRectF(geometry()); }

    int level() const { return level_; }
    // Windows of a higher level float above those of a lower one.
    void setLevel(int level);
    // The user can drag the panel by any part that is not a control.
    void setMovableByWindowBackground(bool movable) { movable_ = movable; }
    bool movableByWindowBackground() const { return movable_; }
    bool nonActivating() const { return nonActivating_; }

Q_SIGNALS:
    // The panel is about to be ordered out (the launcher lets go of the dock that showed it).
    void orderingOut();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateMask();

    bool nonActivating_;
    bool movable_ = false;
    int level_ = floatingLevel;
    double cornerRadius_ = 0;
    QPointer<QWidget> content_;
    std::optional<QPoint> pressed_;
};

// Opens an alert of the launcher (window-modal over the panel it belongs to, and
// stacked above it). When it closes while the panel still shows, the panel takes
// the keyboard back and the focus returns to its field: the keys the user types
// next are not lost.
void openOverPanel(QDialog* alert);
