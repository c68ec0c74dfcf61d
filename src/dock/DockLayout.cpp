#include "dock/DockLayout.h"

#include <algorithm>
#include <cmath>

namespace DockLayout {

namespace {
double clamp(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}
} // namespace

double widgetIcon(double icon)
{
    return std::min(std::max(std::round(icon * 0.8125), 22.0), icon - 2);
}

QRectF dockFrame(DockLook look, const QRectF& screen, double margin, double height, double width)
{
    if (look == DockLook::taskbar)
        return QRectF(screen.x(), screen.y() + screen.height() - height, screen.width(), height);
    const double x = std::floor(screen.center().x() - width / 2);
    return QRectF(x, screen.y() + screen.height() - margin - height, width, height);
}

double styleMargin(DockLook look, double margin)
{
    return look == DockLook::taskbar ? 2 : margin + 1;
}

double islandRadius(DockLook look, const StripLayout& layout)
{
    if (look == DockLook::taskbar)
        return 0;
    const double i = widgetIcon(layout.icon);
    return i * 0.26 + (layout.height - i) / 2;
}

Placement place(const Strip& strip, const QMap<QString, double>& widths, double searchWidth)
{
    const StripLayout& layout = strip.layout;
    const DockSections& sections = strip.sections;
    const bool segmented = strip.look == DockLook::segmented;
    const double i = widgetIcon(layout.icon);
    const double inset = (layout.height - i) / 2;
    const double g = sections.gap();
    const qsizetype count = strip.slots.size();
    Placement out;
    double widgets = 0;
    for (const double w : widths)
        widgets += w;
    out.contentWidth
        = layout.step * double(count) + widgets + searchWidth + 2 * inset + (count > 0 ? 12 : 0) + sections.extra();
    out.frame = dockFrame(strip.look, strip.screen, strip.margin, layout.height, out.contentWidth);
    const double offset = std::floor(std::max(out.frame.width() - out.contentWidth, 0.0) / 2);
    out.startX
        = strip.searchRight ? offset + (segmented ? 6 : 3) : offset + 2 * inset + searchWidth + 9 + (segmented ? 9 : 0);
    out.slotEdges.append(out.startX);
    double x = out.startX;
    for (qsizetype k = 0; k < count; ++k) {
        const QString& key = strip.slots.at(k);
        const double w = widths.value(key, 0);
        if (DockUtility::isUtility(key)) {
            out.buttons.insert(key,
                QRectF(
                    x + (layout.step - layout.icon) / 2, (layout.height - layout.icon) / 2, layout.icon, layout.icon));
        } else {
            out.tileX.insert(key, x);
            if (w > 0)
                out.widgetFrames.insert(key, QRectF(x + (layout.step - i) / 2, inset, w + i, i));
        }
        const double next = x + w + layout.step;
        const bool cutFollows = sections.cuts.contains(int(k) + 1);
        const double gap = cutFollows ? g : 0;
        if (k == sections.divider) {
            if (cutFollows) {
                out.divider = QRectF(next, 0, g, layout.height);
            } else {
                const double d = std::min(layout.step - i, 8.0);
                out.divider = QRectF(next - d / 2, 0, d, layout.height);
            }
        }
        out.slotEdges.append(next + gap);
        x = next + gap;
    }
    out.dividerHidden = count == 0;
    const double searchX = strip.searchRight && count > 0 ? out.slotEdges.last() + inset + 9 + (segmented ? 6 : 0)
                                                          : offset + inset + (segmented ? 3 : 0);
    out.searchFrame = QRectF(searchX, inset, searchWidth, i);
    out.islands = sections.frames(QRectF(0, 0, out.frame.width(), out.frame.height()), out.slotEdges, out.searchFrame);
    return out;
}

QRectF anchor(const Strip& strip, const Placement& placement, const std::optional<QString>& key)
{
    if (key) {
        const qsizetype k = strip.slots.indexOf(*key);
        if (k >= 0 && k + 1 < placement.slotEdges.size()) {
            const double gap = strip.sections.cuts.contains(int(k) + 1) ? strip.sections.gap() : 0;
            const double left = placement.slotEdges.at(k);
            return QRectF(left, 0, placement.slotEdges.at(k + 1) - left - gap, strip.layout.height);
        }
    }
    return placement.searchFrame;
}

double searchFont(double widgetIcon)
{
    return clamp(std::round(widgetIcon * 0.29), 12, 17);
}

SearchContents searchContents(const QRectF& frame, double fieldHeight)
{
    SearchContents out;
    const double h = frame.height();
    const double f = clamp((frame.width() - h) / 82, 0, 1);
    out.fraction = f;
    const double s0 = std::round(h * 0.56);
    const double c = clamp(std::round(h * 0.36), 12, 22);
    const double s = std::round(s0 + f * (c - s0));
    const double e = clamp(std::round(h * 0.29), 9, 18);
    const double gy = (h - s) / 2;
    const double gx = gy * (1 - f) + f * e;
    out.glyph = QRectF(gx, gy, s, s);
    const double p = std::min(h, 34.0);
    const double px = frame.right() - p - std::max(std::round(h * 0.08), 1.0);
    out.pin = QRectF(px, frame.center().y() - p / 2, p, p);
    out.pinHidden = f < 0.7;
    out.pinAlpha = f;
    out.fontSize = searchFont(h);
    const double m = clamp(std::round(h * 0.16), 6, 12);
    const double fx = frame.x() + gx + s + m;
    const double fh = std::ceil(fieldHeight);
    out.field = QRectF(fx, std::round(frame.center().y() - fh / 2), std::max(px - fx, 1.0), fh);
    out.fieldAlpha = std::max((f - 0.65) / 0.35, 0.0);
    return out;
}

} // namespace DockLayout
