#pragma once

#include "platform/Screens.h"

// The displays as Qt reports them (QScreen), the pointer from QCursor.
class QtScreens : public Screens {
public:
    QList<ScreenInfo> screens() const override;
    QPointF mouseLocation() const override;
};
