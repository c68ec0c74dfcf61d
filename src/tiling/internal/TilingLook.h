#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <functional>

// What the tiling views share in their drawing.
namespace tiling {

// The system's cyan, the colour of the focus glow, the hovered card and the tabs.
inline QColor cyan(double opacity = 1.0)
{
    QColor colour = QColor::fromRgbF(0.196f, 0.678f, 0.902f);
    colour.setAlphaF(float(opacity));
    return colour;
}

// A plain button of a fixed size that draws itself and remembers the modifier keys
// of the click (or key) that pressed it, so its action can tell a Shift-click.
class DrawnButton : public QAbstractButton {
public:
    using Draw = std::function<void(QPainter&, const QRectF&, const DrawnButton&)>;
    DrawnButton(const QSize& size, Draw draw, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , draw_(std::move(draw))
    {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    Qt::KeyboardModifiers modifiers() const { return modifiers_; }
    bool hovered() const { return underMouse(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        draw_(painter, QRectF(rect()), *this);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        modifiers_ = event->modifiers();
        QAbstractButton::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        modifiers_ = event->modifiers();
        QAbstractButton::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        modifiers_ = event->modifiers();
        QAbstractButton::keyPressEvent(event);
    }

private:
    Draw draw_;
    Qt::KeyboardModifiers modifiers_;
};

} // namespace tiling
