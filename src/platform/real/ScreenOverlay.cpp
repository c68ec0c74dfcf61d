#include "platform/real/ScreenOverlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace {
// The window system may refuse a grab until the window is on screen.
constexpr int grabAttempts = 40;
constexpr int grabRetryMilliseconds = 25;
const QColor shade(0, 0, 0, 110);
const QColor edge(255, 255, 255);
} // namespace

ScreenOverlay::ScreenOverlay(Mode mode, QImage screen, const QRect& desktop)
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
            | Qt::NoDropShadowWindowHint)
    , mode_(mode)
    , screen_(std::move(screen))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setGeometry(desktop);
}

ScreenOverlay::~ScreenOverlay()
{
    // A window closed some other way still answers once.
    if (!finished_) {
        finished_ = true;
        answer(std::nullopt, std::nullopt);
    }
}

void ScreenOverlay::open()
{
    show();
    raise();
    activateWindow();
    takeInput(0);
}

void ScreenOverlay::takeInput(int attempt)
{
    if (finished_)
        return;
    grabMouse(Qt::CrossCursor);
    grabKeyboard();
    QWindow* window = windowHandle();
    const bool held = window && window->setKeyboardGrabEnabled(true) && window->setMouseGrabEnabled(true);
    if (!held && attempt < grabAttempts)
        QTimer::singleShot(grabRetryMilliseconds, this, [this, attempt] { takeInput(attempt + 1); });
}

QPoint ScreenOverlay::pixelAt(const QPoint& point) const
{
    const double sx = width() > 0 ? double(screen_.width()) / width() : 1;
    const double sy = height() > 0 ? double(screen_.height()) / height() : 1;
    return { int(point.x() * sx), int(point.y() * sy) };
}

QRect ScreenOverlay::pixelsOf(const QRect& rect) const
{
    return QRect(pixelAt(rect.topLeft()), pixelAt(rect.bottomRight() + QPoint(1, 1)) - QPoint(1, 1))
        .intersected(screen_.rect());
}

void ScreenOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(rect(), screen_);
    if (mode_ == Mode::Pixel)
        return;
    if (selection_.isEmpty()) {
        painter.fillRect(rect(), shade);
        return;
    }
    // Everything outside the selection is shaded; the selection shows as it is.
    QRegion outside = QRegion(rect()).subtracted(QRegion(selection_));
    for (const QRect& part : outside)
        painter.fillRect(part, shade);
    painter.setPen(QPen(edge, 1, Qt::DashLine));
    painter.drawRect(selection_.adjusted(0, 0, -1, -1));
}

void ScreenOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        finish(std::nullopt, std::nullopt);
        return;
    }
    if (mode_ == Mode::Pixel) {
        finish(std::nullopt, event->position().toPoint());
        return;
    }
    anchor_ = event->position().toPoint();
    selection_ = QRect();
    update();
}

void ScreenOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (mode_ != Mode::Area || !anchor_)
        return;
    selection_ = QRect(*anchor_, event->position().toPoint()).normalized();
    update();
}

void ScreenOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (mode_ != Mode::Area || !anchor_ || event->button() != Qt::LeftButton)
        return;
    selection_ = QRect(*anchor_, event->position().toPoint()).normalized();
    // A click without dragging chose no area.
    if (selection_.width() < 2 || selection_.height() < 2)
        finish(std::nullopt, std::nullopt);
    else
        finish(selection_, std::nullopt);
}

void ScreenOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        finish(std::nullopt, std::nullopt);
}

void ScreenOverlay::finish(std::optional<QRect> area, std::optional<QPoint> pixel)
{
    if (finished_)
        return;
    finished_ = true;
    releaseKeyboard();
    releaseMouse();
    hide();
    answer(area, pixel);
    deleteLater();
}

void ScreenOverlay::answer(std::optional<QRect> area, std::optional<QPoint> pixel)
{
    if (mode_ == Mode::Area && areaChosen)
        areaChosen(area ? screen_.copy(pixelsOf(*area)) : QImage());
    if (mode_ == Mode::Pixel && colorChosen) {
        const QPoint at = pixel ? pixelAt(*pixel) : QPoint();
        const bool inside = pixel && screen_.rect().contains(at);
        colorChosen(inside ? std::optional<QColor>(screen_.pixelColor(at)) : std::nullopt);
    }
}
