#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <functional>

// What the widget cards share: their text colours (white on the strip's glass in
// the small form, dark on the large card's light plate), fonts sized in points,
// plain labels that let the pointer through, and an area pressed as one button.
namespace cardParts {

inline QColor secondary(bool large)
{
    return large ? QColor(0x6E, 0x6E, 0x73) : QColor::fromRgbF(1, 1, 1, 0.88);
}

inline QColor primary(bool large)
{
    return large ? QColor(0x1D, 0x1D, 0x1F) : QColor(Qt::white);
}

inline QFont sized(double points, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(int(std::round(points)));
    font.setWeight(weight);
    return font;
}

inline QLabel* label(const QString& value, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* made = new QLabel(value, parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    made->setStyleSheet(QStringLiteral("color: %1").arg(colour.name(QColor::HexArgb)));
    made->setAttribute(Qt::WA_TransparentForMouseEvents);
    made->setMinimumWidth(1);
    return made;
}

// Runs `pressed` when the left button is let go inside it.
class PressArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> pressed;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && pressed)
            pressed();
    }
};

} // namespace cardParts
