#pragma once

#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class ShelfStrip;

// The base of every dock view that reacts to the pointer coming and going. A
// click on a dock that is not the active window acts at once: the dock's windows
// never take the focus, so the first click is never spent on activating them.
class PointerView : public QWidget {
    Q_OBJECT
public:
    explicit PointerView(QWidget* parent = nullptr);

    std::function<void()> enter;
    std::function<void()> leave;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// A pointer view that runs `tap` when the button is released inside it.
class TapView : public PointerView {
    Q_OBJECT
public:
    explicit TapView(QWidget* parent = nullptr);

    std::function<void()> tap;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The image of a dock icon. An application icon's artwork fills 0.8125 of its
// canvas; with `usesAppCanvas` the canvas is drawn larger than the view, so that
// the artwork itself fills it.
class RetinaIcon : public QWidget {
    Q_OBJECT
public:
    explicit RetinaIcon(QWidget* parent = nullptr);

    bool usesAppCanvas = false;
    void setIcon(const QIcon& icon);
    const QIcon& icon() const { return icon_; }
    // Where the image is drawn, in the view's coordinates.
    QRectF target() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
};

// The dock's text field. The first click into it acts even on an inactive dock.
class ShelfSearch : public QLineEdit {
    Q_OBJECT
public:
    explicit ShelfSearch(QWidget* parent = nullptr);

    QPointer<ShelfStrip> strip;
};

// The thin divider inside a strip: a faint line in the classic look and the
// taskbar where a cut follows it; dragged up or down it resizes the dock, and its
// context menu offers auto-hide and the dock settings.
class ShelfDivider : public PointerView {
    Q_OBJECT
public:
    explicit ShelfDivider(QWidget* parent = nullptr);

    QPointer<ShelfStrip> strip;
    // Whether the line shows (the look and the strip's sections decide).
    bool drawsLine() const;

    // The context menu's entries.
    void toggle();
    void options();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Starts the resize; the strip's panel follows the pointer until the release.
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
