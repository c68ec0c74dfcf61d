#include "panel/views/Badge.h"

#include "panel/views/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double padX = 7, padY = 4;
QFont badgeFont() { return Theme::font(11, QFont::Medium); }
} // namespace

Badge::Badge(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Badge::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

QSize Badge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(text_) + 2 * padX)), int(std::ceil(metrics.height() + 2 * padY)));
}

void Badge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Theme::capsule(QRectF(rect())), Theme::soft());
    painter.setFont(badgeFont());
    painter.setPen(Theme::primary(0.84 * Theme::textOpacity));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}
