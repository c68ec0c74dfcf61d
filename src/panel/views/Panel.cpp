#include "panel/views/Panel.h"

#include "panel/AppShell.h"
#include "panel/views/Theme.h"
#include "platform/FloatingWindows.h"

#include <QApplication>
#include <QBitmap>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// The offscreen platform (self-check, preview, tests) has no window stacking or
// shapes and complains about each request for them.
bool windowSystem()
{
    static const bool present = QGuiApplication::platformName() != QLatin1String("offscreen");
    return present;
}

void raiseOnScreen(QWidget* widget)
{
    if (windowSystem())
        widget->raise();
}
} // namespace

Panel::Panel(const QRect& contentRect, bool nonActivating, QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | (nonActivating ? Qt::WindowDoesNotAcceptFocus : Qt::WindowFlags()))
    , nonActivating_(nonActivating)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, nonActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setGeometry(contentRect);
    setFixedSize(contentRect.size());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setWindowLevel(this, level_);
}

void Panel::setLevel(int level)
{
    level_ = level;
    setWindowLevel(this, level);
}

void Panel::orderOut()
{
    Q_EMIT orderingOut();
    hide();
}

void Panel::orderFront()
{
    const bool before = testAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raiseOnScreen(this);
    setAttribute(Qt::WA_ShowWithoutActivating, before);
}

void Panel::orderFrontRegardless()
{
    orderFront();
}

void Panel::makeKeyAndOrderFront()
{
    show();
    raiseOnScreen(this);
    activateWindow();
    // A platform plugin that kept this window as its focus window while it was
    // hidden never reports the activation again; make the widgets agree.
    if (windowHandle() && QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this)
        QApplication::setActiveWindow(this);
}

bool Panel::isKey() const
{
    return isVisible() && isActiveWindow();
}

void Panel::setContentView(QWidget* view)
{
    if (content_ == view)
        return;
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = view;
    if (view) {
        view->setParent(this);
        layout()->addWidget(view);
        view->show();
    }
}

void Panel::setMainContent(QWidget* view)
{
    // Without a compositor nothing shows through a translucent pixel: the window
    // shows its colours as they are drawn either way. An opaque window is then
    // neither cleared nor filled before each paint, since the root view draws
    // every pixel of it (the rounded shape cuts the corners).
    if (view && !testAttribute(Qt::WA_WState_Created) && !translucentWindows()) {
        setAttribute(Qt::WA_TranslucentBackground, false);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setContentView(view);
    setCornerRadius(28);
}

void Panel::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    if (radius <= 0)
        clearMask();
    updateMask();
}

void Panel::updateMask()
{
    if (cornerRadius_ <= 0 || !windowSystem())
        return;
    // A shaped window clips every child to the rounded outline, with or without a
    // compositor: the outline the content's plates are drawn in, each pixel that
    // they cover at least half, so that none inside the shape shows clear (black
    // without a compositor).
    QImage shape(size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Theme::continuous(QRectF(rect()), cornerRadius_), Qt::black);
    painter.end();
    setMask(QBitmap::fromImage(shape.createAlphaMask()));
}

void Panel::setFrameOrigin(const QPointF& origin)
{
    move(qRound(origin.x()), qRound(origin.y()));
}

// A movable panel moves once the pointer has left the press by a drag's distance;
// a plain click stays a click (a move handed to the window manager takes the
// keyboard from the application).
void Panel::mousePressEvent(QMouseEvent* event)
{
    if (movable_ && event->button() == Qt::LeftButton) {
        pressed_ = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Panel::mouseMoveEvent(QMouseEvent* event)
{
    if (movable_ && pressed_ && (event->buttons() & Qt::LeftButton)) {
        if ((event->globalPosition().toPoint() - *pressed_).manhattanLength() >= QApplication::startDragDistance()
            && windowHandle()) {
            pressed_.reset();
            windowHandle()->startSystemMove();
        }
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void Panel::mouseReleaseEvent(QMouseEvent* event)
{
    pressed_.reset();
    QWidget::mouseReleaseEvent(event);
}

void Panel::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped, so the window manager sees it at once.
    floatOnEveryDesktop(this);
    QWidget::showEvent(event);
}

void Panel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void openOverPanel(QDialog* alert)
{
    QPointer<Panel> owner = qobject_cast<Panel*>(alert->parentWidget() ? alert->parentWidget()->window() : nullptr);
    floatAbove(alert, owner);
    QObject::connect(alert, &QDialog::finished, alert, [owner] {
        if (!owner || !owner->isVisible())
            return;
        owner->makeKeyAndOrderFront();
        if (owner == appShell().panelWindow())
            appShell().focus();
    });
    alert->open();
}
