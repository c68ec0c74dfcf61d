#pragma once

#include "platform/StatusItem.h"

#include <QObject>

#include <memory>

class QSystemTrayIcon;

// The status item as a tray icon. A tray icon is a square picture: a title (the
// tracker's clock) is drawn nowhere else, so it leads the tooltip.
class TrayStatusItem : public StatusItem {
public:
    TrayStatusItem();
    ~TrayStatusItem() override;

    void show(double length) override;
    void setLength(double length) override { length_ = length; }
    void setImage(const QImage& image, const QString& accessibilityDescription) override;
    void setTitle(const QString& title) override;
    void setImagePosition(ImagePosition) override { }
    void setFont(const QFont&) override { }
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void setClickHandler(std::function<void(double x)> handler) override { handler_ = std::move(handler); }

    // Takes the icon out of the tray; the next change of the item puts it back.
    void removeIcon();

private:
    void ensureIcon();
    void updateToolTip();

    std::unique_ptr<QObject> context_;
    QSystemTrayIcon* tray_ = nullptr;
    double length_ = 0;
    bool wanted_ = false;
    QString title_;
    QString toolTip_;
    std::function<void(double)> handler_;
};
