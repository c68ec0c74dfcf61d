#pragma once

#include "platform/SystemDock.h"

// The system dock of a Linux desktop: there is none of that kind. No preferences
// to read, none that could be written (synchronize() fails), no process to
// restart, no windows of its own.
class AbsentSystemDock : public SystemDock {
public:
    bool present() const override { return false; }
    QVariant value(const QString&) override { return {}; }
    void setValue(const QString&, const QVariant&) override { }
    bool synchronize() override { return false; }
    std::optional<qint32> process() override { return std::nullopt; }
    // There is no dock process: nothing is signalled, whatever the number.
    void terminate(qint32) override { }
    // The level of the dock key on the Mac; the own dock's levels count from it.
    int windowLevel() const override { return 20; }
    quint32 windowAt(const QPointF&) override { return 0; }
};
