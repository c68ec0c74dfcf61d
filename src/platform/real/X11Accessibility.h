#pragma once

#include "platform/Accessibility.h"

#include <memory>

class X11Connection;

// Window elements on EWMH/ICCCM: an application is the set of managed windows
// carrying its _NET_WM_PID; reads come from the window properties, writes and
// actions become window manager requests. X11 has no per-program trust, and the
// X server answers property requests itself, so no call waits for the target
// application (the time-outs have nothing to bound).
class X11Accessibility : public Accessibility {
public:
    X11Accessibility();
    ~X11Accessibility() override;

    bool trusted() override { return true; }
    AXElement application(qint32 pid) override { return AXElement{pid, 0}; }
    void setTimeout(const AXElement&, double) override {}
    AXValue attribute(const AXElement& element, const QString& name) override;
    void setAttribute(const AXElement& element, const QString& name, const AXValue& value) override;
    void perform(const AXElement& element, const QString& action) override;

    static AXElement windowElement(qint32 pid, quint32 window) { return AXElement{pid, window}; }

private:
    AXValue applicationAttribute(qint32 pid, const QString& name);
    AXValue windowAttribute(const AXElement& element, const QString& name);

    std::shared_ptr<X11Connection> x_;
};
