#pragma once

#include "platform/Automation.h"

// There is no osascript on Linux; the program is still asked for by its path, so a
// machine that has one runs it and any other reports that it cannot start it.
class SystemAutomation : public Automation {
public:
    QByteArray osascript(const QStringList& arguments) override;
    // Only where an osascript is installed.
    bool available() const override;
};
