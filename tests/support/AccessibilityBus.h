#pragma once

#include "support/PrivateBus.h"

#include <QString>

// The accessibility bus of a desktop session, of the test's own: a private
// session bus with at-spi2-core's bus launcher on it, which starts the
// accessibility bus and names it on the display ($DISPLAY's root window,
// AT_SPI_BUS) and as org.a11y.Bus. Programs started afterwards with
// accessibility on serve their widgets there. Everything ends with the object.
class AccessibilityBus {
public:
    AccessibilityBus() = default;
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Returns once the accessibility bus answers.
    bool start();
    const QString& address() const { return address_; }
    const QString& problem() const { return problem_; }

private:
    PrivateBus session_;
    int launcher_ = -1;
    QString address_;
    QString problem_;
};
