#include "platform/sim/SimStatusItem.h"

void SimStatusItem::show(double length)
{
    shown_ = true;
    length_ = length;
}

void SimStatusItem::setImage(const QImage& image, const QString& accessibilityDescription)
{
    image_ = image;
    description_ = accessibilityDescription;
}

void SimStatusItem::click(double x)
{
    clicks_.append(x);
    if (handler_)
        handler_(x);
}
