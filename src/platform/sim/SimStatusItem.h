#pragma once

#include "platform/StatusItem.h"

#include <QList>

#include <functional>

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

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimStatusItem& simStatusItem();
