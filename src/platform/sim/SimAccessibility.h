#pragma once

#include "platform/Accessibility.h"

#include <QRectF>
#include <QStringList>

#include <map>
#include <mutex>
#include <utility>

// The Accessibility of tests: elements with attribute tables that writes change,
// a log of every write and action, and knobs for failures.
//
// Log lines: "timeout <ref> <seconds>", "set <ref> <attribute> <value>",
// "perform <ref> <action>" (ref 0 is the application element of the pid: "app<pid>").
class SimAccessibility : public Accessibility {
public:
    bool trusted() override;
    AXElement application(qint32 pid) override;
    void setTimeout(const AXElement& element, double seconds) override;
    AXValue attribute(const AXElement& element, const QString& name) override;
    void setAttribute(const AXElement& element, const QString& name, const AXValue& value) override;
    void perform(const AXElement& element, const QString& action) override;

    void setTrusted(bool trusted);
    // Adds a window element to the application's "AXWindows" (in order) with role
    // "AXWindow", the title, the minimised flag, position and size, and a close
    // button; returns it.
    AXElement addWindow(qint32 pid, const QString& title, const QRectF& frame, bool minimized = false);
    // Sets any attribute directly (no log line); std::monostate removes it.
    void put(const AXElement& element, const QString& name, const AXValue& value);
    // Writes of this attribute are logged but change nothing (another application
    // keeps the focus, for example).
    void ignoreWrites(const QString& name, bool ignore = true);
    // Elements whose close button was pressed are removed from "AXWindows".
    QStringList log() const;
    void clearLog();
    int count(const QString& linePrefix) const;

private:
    QString name(const AXElement& element) const;

    mutable std::mutex mutex_;
    bool trusted_ = true;
    quint64 nextRef_ = 1;
    std::map<std::pair<qint32, quint64>, std::map<QString, AXValue>> attributes_;
    std::map<quint64, AXElement> closeButtons_; // button ref -> window
    QStringList ignored_;
    QStringList log_;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimAccessibility& simAccessibility();
