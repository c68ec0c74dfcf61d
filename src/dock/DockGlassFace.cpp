/*
 * Paints a rounded glass plate in three layers: a flat fill, a white veil gradient and a gradient
 * rim. The colours are computed by a static function from the widget's appearance and two fixed
 * flags, then cached for painting. Palette and style changes recompute the cache and schedule a
 * repaint, so painting itself does not look at the theme.
 */
#include "dock/DockGlassFace.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// The first matching case decides the fill: readable comes before contrast, and contrast before
// outer or inner. A readable plate thus stays dark on a light desktop, and contrast merely makes
// it opaque, raising alpha from 0.8 to 1. The rim follows contrast independently of that choice.
DockGlassFace::Colors DockGlassFace::colors(const Appearance& a, bool outer, bool readable)
{
    Colors c;
    const double white = a.dark ? 0.08 : 0.96;
    if (readable) {
        c.fillWhite = 0.075;
        c.fillAlpha = a.contrast || a.transparency ? 1 : 0.8;
    } else if (a.contrast) {
        c.fillWhite = white;
        c.fillAlpha = 0.62;
    } else if (outer) {
        c.fillWhite = white;
        c.fillAlpha = a.dark ? 0.41 : 0.51;
    } else {
        c.fillWhite = white;
        c.fillAlpha = a.dark ? 0.12 : 0.18;
    }
    c.veil = outer ? std::array { 0.082, 0.045, 0.036, 0.05 } : std::array { 0.089, 0.066, 0.058, 0.069 };
    if (a.contrast)
        c.rim = { 0.8, 0.8, 0.8, 0.8, 0.8 };
    else
        c.rim = outer ? std::array { 0.32, 0.17, 0.11, 0.13, 0.21 } : std::array { 0.28, 0.18, 0.13, 0.14, 0.2 };
    return c;
}

DockGlassFace::Appearance DockGlassFace::appearanceOf(const QWidget* widget)
{
    Appearance a;
    a.dark = widget->palette().color(QPalette::Window).lightness() < 128;
    a.contrast = qEnvironmentVariable("GTK_THEME").contains(QLatin1String("HighContrast"), Qt::CaseInsensitive);
    return a;
}

DockGlassFace::DockGlassFace(const QRectF& frame, double radius, bool outer, bool readable, QWidget* parent)
    : QWidget(parent)
    , radius_(radius)
    , outer_(outer)
    , readable_(readable)
{
    // Widgets sit on whole pixels, so a fractional frame is grown outwards to the next ones.
    setGeometry(frame.toAlignedRect());
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    updateColors();
}

void DockGlassFace::updateColors()
{
    colors_ = colors(appearanceOf(this), outer_, readable_);
    update();
}

void DockGlassFace::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateColors();
}

void DockGlassFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // The radius is capped at half the shorter side: radius 20 on a plate 30 high becomes 15.
    const double r = std::min({ radius_, bounds.width() / 2, bounds.height() / 2 });
    QPainterPath plate;
    plate.addRoundedRect(bounds, r, r);
    const auto white = [](double level, double alpha) { return QColor::fromRgbF(level, level, level, alpha); };
    painter.fillPath(plate, white(colors_.fillWhite, colors_.fillAlpha));

    // The gradients run from near the top to near the bottom, slightly slanted.
    QLinearGradient veil(bounds.width() * 0.45, 0, bounds.width() * 0.55, bounds.height());
    const double veilStops[] = { 0, 0.24, 0.76, 1 };
    for (int k = 0; k < 4; ++k)
        veil.setColorAt(veilStops[k], white(1, colors_.veil[size_t(k)]));
    painter.fillPath(plate, veil);

    QLinearGradient rim(bounds.width() * 0.28, 0, bounds.width() * 0.72, bounds.height());
    const double rimStops[] = { 0, 0.18, 0.54, 0.84, 1 };
    for (int k = 0; k < 5; ++k)
        rim.setColorAt(rimStops[k], white(1, colors_.rim[size_t(k)]));
    const double w = rimWidth();
    QPainterPath edge;
    // The path is inset by half the pen so the stroke stays within the widget instead of being cut
    // off. With a 0.9 rim and radius 20 the inset is 0.45 and the path's radius 19.55.
    const double inner = std::max(r - w / 2, 0.0);
    edge.addRoundedRect(bounds.adjusted(w / 2, w / 2, -w / 2, -w / 2), inner, inner);
    painter.strokePath(edge, QPen(QBrush(rim), w));
}
