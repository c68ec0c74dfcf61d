#pragma once

#include "platform/Accessibility.h"
#include "platform/real/X11Connection.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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
    AXElement application(qint32 pid) override { return AXElement { pid, 0 }; }
    void setTimeout(const AXElement&, double) override { }
    AXValue attribute(const AXElement& element, const QString& name) override;
    void setAttribute(const AXElement& element, const QString& name, const AXValue& value) override;
    void perform(const AXElement& element, const QString& action) override;

    static AXElement windowElement(qint32 pid, quint32 window) { return AXElement { pid, window }; }

private:
    using Client = X11Connection::Client;

    AXValue applicationAttribute(qint32 pid, const QString& name);
    AXValue windowAttribute(const AXElement& element, const QString& name);
    // The application's windows, front to back; read in one batch, which also
    // refreshes the cache.
    std::vector<Client> windowsOf(qint32 pid);
    std::optional<Client> focusedWindow(qint32 pid);
    // One window's properties: from the last batch when that is fresh, so walking
    // the attributes of an application's windows costs no further round trips.
    std::optional<Client> window(quint32 id);
    // Every write and action may change what the window manager shows.
    void forget();

    std::shared_ptr<X11Connection> x_;
    std::mutex cacheMutex_;
    std::chrono::steady_clock::time_point cachedAt_;
    std::map<quint32, Client> cache_;
};
