#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class QMenu;

// The program's item in the menu bar (on Linux: the tray): an image, an optional
// title beside it, a length in points, a tooltip and a click.
class StatusItem {
public:
    enum class ImagePosition { ImageOnly, ImageLeading };

    virtual ~StatusItem() = default;
    // Puts the item into the status bar with the given length.
    virtual void show(double length) = 0;
    virtual void setLength(double length) = 0;
    virtual void setImage(const QImage& image, const QString& accessibilityDescription) = 0;
    // An empty title shows none.
    virtual void setTitle(const QString& title) = 0;
    virtual void setImagePosition(ImagePosition position) = 0;
    virtual void setFont(const QFont& font) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The item's own menu (the tray's context menu); not owned.
    virtual void setMenu(QMenu* menu) = 0;
    // Called on the main thread with the click's x offset from the item's left edge.
    virtual void setClickHandler(std::function<void(double x)> handler) = 0;
};

StatusItem& statusItem();

// Records everything it is told; click() plays a click at an offset.
class SimStatusItem : public StatusItem {
public:
    void show(double length) override;
    void setLength(double length) override { length_ = length; }
    void setImage(const QImage& image, const QString& accessibilityDescription) override;
    void setTitle(const QString& title) override { title_ = title; }
    void setImagePosition(ImagePosition position) override { position_ = position; }
    void setFont(const QFont& font) override { font_ = font; }
    void setToolTip(const QString& text) override { toolTip_ = text; }
    void setMenu(QMenu* menu) override { menu_ = menu; }
    void setClickHandler(std::function<void(double x)> handler) override { handler_ = std::move(handler); }

    // A click at `x` points from the left edge.
    void click(double x);

    bool shown() const { return shown_; }
    double length() const { return length_; }
    const QImage& image() const { return image_; }
    const QString& accessibilityDescription() const { return description_; }
    const QString& title() const { return title_; }
    ImagePosition imagePosition() const { return position_; }
    const QFont& font() const { return font_; }
    const QString& toolTip() const { return toolTip_; }
    QMenu* menu() const { return menu_; }
    const QList<double>& clicks() const { return clicks_; }

private:
    bool shown_ = false;
    double length_ = 0;
    QImage image_;
    QString description_;
    QString title_;
    ImagePosition position_ = ImagePosition::ImageOnly;
    QFont font_;
    QString toolTip_;
    QMenu* menu_ = nullptr;
    std::function<void(double)> handler_;
    QList<double> clicks_;
};

SimStatusItem& simStatusItem();
