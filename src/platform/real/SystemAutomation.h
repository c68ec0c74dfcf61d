#pragma once

#include "platform/Automation.h"

// There is no osascript on Linux; the program is still asked for by its path, so a
// machine that has one runs it and any other reports that it cannot start it.
class SystemAutomation : public Automation {
public:
    // `program` stands in for "/usr/bin/osascript" (tests run a script host of theirs).
    explicit SystemAutomation(QString program = QStringLiteral("/usr/bin/osascript"));
    QByteArray osascript(const QStringList& arguments, double timeLimit = 0) override;
    // Only where an osascript is installed.
    bool available() const override;

private:
    QString program_;
};
