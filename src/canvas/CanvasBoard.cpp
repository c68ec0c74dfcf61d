#include "canvas/CanvasBoard.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double toolbarWidth = 256;
constexpr double toolbarHeight = 44;
constexpr double toolbarBottom = 23;

// The toolbar's buttons from the left: their x within the bar and width.
struct Column {
    double x;
    double width;
};
constexpr Column columns[] = { { 0, 44 }, { 44, 76 }, { 120, 44 }, { 164, 46 }, { 210, 46 } };

QColor srgb(double r, double g, double b, double alpha = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}
const QColor cardFill = srgb(0.063, 0.087, 0.122, 0.87);
const QColor faintLine = srgb(1, 1, 1, 0.21);

QFont systemFont(double pixels, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

double lineHeight(const QFontMetricsF& metrics)
{
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

// One line of text in a rectangle of the widget, vertically centred, truncated at
// the tail.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
    Qt::Alignment horizontal)
{
    if (rect.width() <= 0)
        return;
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font);
    const double line = lineHeight(metrics);
    const QRectF band(rect.x(), rect.center().y() - line / 2, rect.width(), line + 1);
    painter.drawText(band, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
        metrics.elidedText(text, Qt::ElideRight, rect.width()));
}

// The "show all" sign where the font has no "⛶": four corners of a square.
void drawFitSymbol(QPainter& painter, const QPointF& centre)
{
    const double half = 7;
    const double arm = 4.5;
    QPen pen(Qt::white);
    pen.setWidthF(1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    for (const double sx : { -1.0, 1.0 })
        for (const double sy : { -1.0, 1.0 }) {
            const QPointF corner = centre + QPointF(sx * half, sy * half);
            painter.drawLine(corner, corner - QPointF(sx * arm, 0));
            painter.drawLine(corner, corner - QPointF(0, sy * arm));
        }
}

} // namespace

CanvasBoard::CanvasBoard(const QSizeF& size, QWidget* parent)
    : QWidget(parent)
{
    resize(int(std::lround(size.width())), int(std::lround(size.height())));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setAccessibleName(QStringLiteral("Kartenübersicht"));
}

QList<int> CanvasBoard::visible() const
{
    const double s = plane.scale;
    const QRectF under(-plane.offset.x() / s, -plane.offset.y() / s, width() / s, height() / s);
    QList<int> list;
    for (qint64 id : plane.visible(under))
        list.append(int(id));
    if (selected && list.removeOne(*selected))
        list.append(*selected);
    return list;
}

QRectF CanvasBoard::project(const QRectF& box) const
{
    const double s = plane.scale;
    return QRectF(plane.offset.x() + s * box.x(), plane.offset.y() + s * box.y(), s * box.width(), s * box.height());
}

void CanvasBoard::changed()
{
    update();
    QList<int> candidates;
    if (plane.scale >= pictureScale) {
        const QPointF mid = viewCentre();
        std::vector<std::pair<double, int>> byDistance;
        for (int id : visible()) {
            const QPointF centre = project(plane.boxes.value(id)).center();
            byDistance.emplace_back(std::hypot(centre.x() - mid.x(), centre.y() - mid.y()), id);
        }
        std::stable_sort(byDistance.begin(), byDistance.end(),
            [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first < b.first; });
        for (const auto& entry : byDistance) {
            if (candidates.size() == thumbnailLimit)
                break;
            candidates.append(entry.second);
        }
    }
    if (visibleChanged)
        visibleChanged(candidates);
}

void CanvasBoard::zoom(double factor, const QPointF& about)
{
    const double s = plane.scale;
    const double next = std::clamp(s * factor, CanvasPlane::minimumScale, CanvasPlane::maximumScale);
    plane.offset = about - (about - plane.offset) / s * next;
    plane.scale = next;
    changed();
}

void CanvasBoard::fit()
{
    plane.fit(QRectF(42, 90, width() - 84.0, height() - 180.0));
    changed();
}

QRectF CanvasBoard::toolbar() const
{
    return QRectF(width() / 2.0 - toolbarWidth / 2, toolbarBottom, toolbarWidth, toolbarHeight);
}

QString CanvasBoard::zoomLabel() const
{
    return QString::number(std::lround(plane.scale * 100)) + QStringLiteral(" %");
}

void CanvasBoard::toolbarClick(const QPointF& point)
{
    const double x = point.x() - toolbar().x();
    if (x < 44)
        zoom(0.8, viewCentre());
    else if (x < 120)
        zoom(1 / plane.scale, viewCentre());
    else if (x < 164)
        zoom(1.25, viewCentre());
    else if (x < 210)
        fit();
    else if (close)
        close();
}

void CanvasBoard::press(const QPointF& point, int clicks)
{
    if (toolbar().contains(point)) {
        toolbarClick(point);
        return;
    }
    std::optional<int> hit;
    if (!space) {
        const QPointF q = (point - plane.offset) / plane.scale;
        const QList<int> order = visible();
        for (auto it = order.crbegin(); it != order.crend(); ++it) {
            const auto box = plane.boxes.constFind(*it);
            if (cards.contains(*it) && box != plane.boxes.cend() && box->contains(q)) {
                hit = *it;
                break;
            }
        }
    }
    if (hit) {
        selected = hit;
        if (clicks == 2) {
            update();
            // The owner may close the overview and with it this board.
            if (open)
                open(*hit);
            return;
        }
        drag = Drag { point, hit, plane.boxes.value(*hit).topLeft() };
    } else {
        selected.reset();
        drag = Drag { point, std::nullopt, plane.offset };
    }
    update();
}

void CanvasBoard::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = toView(event->position());
    if (event->button() == Qt::LeftButton) {
        press(point, 1);
    } else if (event->button() == Qt::MiddleButton) {
        wheelPoint = point;
    } else {
        QWidget::mousePressEvent(event);
    }
}

void CanvasBoard::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPointF point = toView(event->position());
    if (event->button() == Qt::LeftButton)
        press(point, 2);
    else if (event->button() == Qt::MiddleButton)
        wheelPoint = point;
    else
        QWidget::mouseDoubleClickEvent(event);
}

void CanvasBoard::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = toView(event->position());
    bool moved = false;
    if (drag && (event->buttons() & Qt::LeftButton)) {
        const QPointF delta = point - drag->point;
        if (drag->card)
            plane.move(*drag->card, drag->origin + delta / plane.scale, cardSize);
        else
            plane.offset = drag->origin + delta;
        moved = true;
    }
    if (wheelPoint && (event->buttons() & Qt::MiddleButton)) {
        plane.offset += point - *wheelPoint;
        wheelPoint = point;
        moved = true;
    }
    if (moved)
        changed();
    else
        QWidget::mouseMoveEvent(event);
}

void CanvasBoard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        drag.reset();
    else if (event->button() == Qt::MiddleButton)
        wheelPoint.reset();
    else
        QWidget::mouseReleaseEvent(event);
}

void CanvasBoard::wheelEvent(QWheelEvent* event)
{
    // A trackpad reports points; a wheel reports notches of 120, a line each.
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    if (event->modifiers() & Qt::ControlModifier) {
        zoom(std::exp(delta.y() * 0.012), toView(event->position()));
    } else {
        const double k = precise ? 1 : 16;
        plane.offset += QPointF(k * delta.x(), -k * delta.y());
        changed();
    }
    event->accept();
}

bool CanvasBoard::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoom(1 + gesture->value(), toView(gesture->position()));
            return true;
        }
    }
    return QWidget::event(event);
}

void CanvasBoard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected && open)
            open(*selected);
        return;
    case Qt::Key_Space:
        space = true;
        return;
    case Qt::Key_Escape:
        if (close)
            close();
        return;
    case Qt::Key_0:
        fit();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(1.25, viewCentre());
        return;
    case Qt::Key_Minus:
        zoom(0.8, viewCentre());
        return;
    case Qt::Key_R:
        if ((event->modifiers() & Qt::ControlModifier) && reload) {
            reload();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void CanvasBoard::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        space = false;
    QWidget::keyReleaseEvent(event);
}

void CanvasBoard::makeBackdrop()
{
    const int w = 720;
    const int h = 540;
    backdrop = QImage(w, h, QImage::Format_RGB32);
    QPainter painter(&backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    // 73 degrees, measured upwards from the horizontal.
    const double angle = 73 * std::numbers::pi / 180;
    const QPointF direction(std::cos(angle), -std::sin(angle));
    const double half = std::abs(w / 2.0 * direction.x()) + std::abs(h / 2.0 * direction.y());
    const QPointF mid(w / 2.0, h / 2.0);
    QLinearGradient gradient(mid - direction * half, mid + direction * half);
    gradient.setColorAt(0, srgb(0.08, 0.105, 0.18));
    gradient.setColorAt(1, srgb(0.13, 0.23, 0.29));
    painter.fillRect(backdrop.rect(), gradient);
    struct Glow {
        double fx, fy;
        QColor colour;
    };
    const Glow glows[] = {
        { 0.08, 0.94, srgb(0.19, 0.58, 0.59, 0.65) },
        { 0.95, 0.66, srgb(0.73, 0.43, 0.42, 0.52) },
        { 0.56, 0.02, srgb(0.34, 0.31, 0.53, 0.55) },
    };
    for (const Glow& glow : glows) {
        // Fractions measured from the bottom left.
        const QPointF centre(glow.fx * w, (1 - glow.fy) * h);
        QRadialGradient radial(centre, 464);
        QColor clear = glow.colour;
        clear.setAlphaF(0);
        radial.setColorAt(0, glow.colour);
        radial.setColorAt(1, clear);
        painter.fillRect(backdrop.rect(), radial);
    }
}

void CanvasBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double W = width();
    const double H = height();
    const double s = plane.scale;

    // 1. The backdrop, stretched.
    if (backdrop.isNull())
        makeBackdrop();
    painter.drawImage(QRectF(0, 0, W, H), backdrop);

    // 2. The dot grid, 20 to 42 points apart.
    double d = s * 28;
    while (d < 20)
        d *= 2;
    while (d > 42)
        d /= 2;
    {
        std::vector<QPointF> dots;
        const double dot = 1.55;
        for (double x = std::fmod(plane.offset.x(), d); x <= W; x += d)
            for (double y = std::fmod(plane.offset.y(), d); y <= H; y += d)
                dots.emplace_back(x + dot / 2, H - (y + dot / 2));
        QPen pen(srgb(1, 1, 1, 0.17));
        pen.setWidthF(dot);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawPoints(dots.data(), int(dots.size()));
    }

    // 3. The cards.
    for (int id : visible()) {
        const auto card = cards.constFind(id);
        const auto box = plane.boxes.constFind(id);
        if (card == cards.cend() || box == plane.boxes.cend())
            continue;
        const QRectF R = project(*box); // view coordinates
        const double r = std::min(s * 14, R.width() * 0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(cardFill);
        painter.drawRoundedRect(toWidget(R), r, r);
        const bool chosen = selected == id;
        QPen outline(chosen ? srgb(0.43, 0.94, 0.97) : faintLine);
        outline.setWidthF(chosen ? 2 : 0.8);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(toWidget(R), r, r);
        if (s < pictureScale)
            continue;

        const double h = std::min(std::max(s * 34, 24.0), R.height() * 0.28);
        const QRectF band(R.left() + s * 10, R.bottom() - h, R.width() - s * 20, h);
        const double g = std::min(s * 20, h - 8);
        if (!card->icon.isNull() && g > 0)
            painter.drawImage(toWidget(QRectF(band.left(), band.center().y() - g / 2, g, g)), card->icon);
        QString label = card->name;
        if (!card->title.isEmpty())
            label += QStringLiteral("   ·   ") + card->title;
        const QRectF text(band.left() + s * 7 + g, band.top(), band.width() - s * 7 - g, band.height());
        drawLine(painter, toWidget(text), label, systemFont(std::max(s * 12.5, 9.0), QFont::DemiBold), Qt::white,
            Qt::AlignLeft);

        const QRectF area(R.left() + 4, R.top() + 4, R.width() - 8, R.height() - h - 4);
        const auto picture = images.constFind(id);
        if (picture != images.cend() && picture->width() > 0 && picture->height() > 0 && area.width() > 0
            && area.height() > 0) {
            const double k = std::min(area.height() / picture->height(), area.width() / picture->width());
            const QSizeF shown(picture->width() * k, picture->height() * k);
            const QRectF place(area.center().x() - shown.width() / 2, area.center().y() - shown.height() / 2,
                shown.width(), shown.height());
            painter.save();
            QPainterPath clip;
            clip.addRoundedRect(toWidget(area), r * 0.72, r * 0.72);
            painter.setClipPath(clip);
            painter.drawImage(toWidget(place), *picture);
            painter.restore();
        } else if (!card->icon.isNull() && area.width() > 0 && area.height() > 0) {
            const double side = std::min(area.width(), area.height()) * 0.43;
            painter.drawImage(
                toWidget(QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side)), card->icon);
        }
    }

    // 4. The count box.
    const QRectF count(22, H - 58, 212, 36);
    painter.setPen(QPen(faintLine, 0.8));
    painter.setBrush(srgb(0.063, 0.087, 0.122, 0.74));
    painter.drawRoundedRect(toWidget(count), 18, 18);
    drawLine(painter, toWidget(QRectF(24, H - 58, 208, 36)),
        QStringLiteral("Canvas   /   ") + QString::number(cards.size()) + QStringLiteral(" Fenster"),
        systemFont(14, QFont::DemiBold), Qt::white, Qt::AlignHCenter);

    // 5. The hint line.
    if (!message.isEmpty())
        drawLine(painter, toWidget(QRectF(248, H - 58, std::max(W - 262, 0.0), 36)), message,
            systemFont(12, QFont::Medium), srgb(1, 1, 1, 0.82), Qt::AlignLeft);

    // 6. The toolbar.
    const QRectF bar = toolbar();
    painter.setPen(QPen(faintLine, 0.8));
    painter.setBrush(srgb(0.063, 0.087, 0.122, 0.92));
    painter.drawRoundedRect(toWidget(bar), 22, 22);
    const QString labels[]
        = { QStringLiteral("−"), zoomLabel(), QStringLiteral("+"), QStringLiteral("⛶"), QStringLiteral("×") };
    for (size_t i = 0; i < std::size(columns); ++i) {
        const Column& column = columns[i];
        const QRectF cell(bar.left() + column.x, bar.top(), column.width, bar.height());
        const QFont font = systemFont(column.width > 50 ? 14 : 21, QFont::Medium);
        if (i == 3 && !QFontMetricsF(font).inFontUcs4(labels[i].at(0).unicode())) {
            drawFitSymbol(painter, toWidget(cell).center());
            continue;
        }
        drawLine(painter, toWidget(cell), labels[i], font, Qt::white, Qt::AlignHCenter);
    }
}
