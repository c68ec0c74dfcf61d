#include "platform/real/TrayStatusItem.h"

#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <mutex>
#include <vector>

namespace {
// The items whose icon is in the tray. The icon is a window of the application's
// and must go while the application still exists: the backend outlives it (it is
// made on first use and kept until the end of the program), so Qt's own clean-up
// takes the icons away, before the application is dismantled.
// Both outlive every static of the program, the backends among them.
std::mutex& liveLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
std::vector<TrayStatusItem*>& live()
{
    static auto* items = new std::vector<TrayStatusItem*>;
    return *items;
}

void removeIcons()
{
    std::vector<TrayStatusItem*> items;
    {
        std::lock_guard lock(liveLock());
        items.swap(live());
    }
    for (TrayStatusItem* item : items)
        item->removeIcon();
}
} // namespace

TrayStatusItem::TrayStatusItem() = default;

TrayStatusItem::~TrayStatusItem()
{
    {
        std::lock_guard lock(liveLock());
        std::erase(live(), this);
    }
    // Without an application there is no icon left to take away (removeIcons ran);
    // the plain objects go with their owner.
    removeIcon();
}

void TrayStatusItem::removeIcon()
{
    tray_ = nullptr;
    context_.reset();
}

void TrayStatusItem::ensureIcon()
{
    if (tray_)
        return;
    {
        std::lock_guard lock(liveLock());
        live().push_back(this);
    }
    // Called from the application's destructor, first of all it does.
    qAddPostRoutine(removeIcons);
    context_ = std::make_unique<QObject>();
    tray_ = new QSystemTrayIcon(context_.get());
    QObject::connect(
        tray_, &QSystemTrayIcon::activated, context_.get(), [this](QSystemTrayIcon::ActivationReason reason) {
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
