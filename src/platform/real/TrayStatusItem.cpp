#include "platform/real/TrayStatusItem.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

TrayStatusItem::TrayStatusItem() = default;

TrayStatusItem::~TrayStatusItem() = default;

void TrayStatusItem::ensureIcon()
{
    if (tray_)
        return;
    context_ = std::make_unique<QObject>();
    tray_ = new QSystemTrayIcon(context_.get());
    QObject::connect(tray_, &QSystemTrayIcon::activated, context_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason != QSystemTrayIcon::Trigger || !handler_)
                             return;
                         // The tray reports no position inside the icon; measure from
                         // the icon's geometry where the tray tells it.
                         const QRect where = tray_->geometry();
                         double x = 0;
                         if (where.isValid() && where.contains(QCursor::pos()))
                             x = QCursor::pos().x() - where.x();
                         handler_(x);
                     });
}

void TrayStatusItem::show(double length)
{
    ensureIcon();
    length_ = length;
    wanted_ = true;
    // The tray takes an item only once it has a picture.
    if (!tray_->icon().isNull())
        tray_->show();
}

void TrayStatusItem::setImage(const QImage& image, const QString&)
{
    ensureIcon();
    tray_->setIcon(QIcon(QPixmap::fromImage(image)));
    if (wanted_ && !tray_->isVisible())
        tray_->show();
}

void TrayStatusItem::setTitle(const QString& title)
{
    title_ = title;
    updateToolTip();
}

void TrayStatusItem::setToolTip(const QString& text)
{
    toolTip_ = text;
    updateToolTip();
}

void TrayStatusItem::setMenu(QMenu* menu)
{
    ensureIcon();
    tray_->setContextMenu(menu);
}

void TrayStatusItem::updateToolTip()
{
    ensureIcon();
    const QString title = title_.trimmed();
    tray_->setToolTip(title.isEmpty() ? toolTip_ : title + "\n" + toolTip_);
}
