#pragma once

#include "platform/WindowServer.h"

#include <memory>

class X11Connection;

// The window list from the window manager's _NET_CLIENT_LIST_STACKING (front to
// back); bounds are the outer frames including decorations.
class X11WindowServer : public WindowServer {
public:
    X11WindowServer();
    ~X11WindowServer() override;
    std::optional<QList<QVariantMap>> windowList(int options) override;

private:
    std::shared_ptr<X11Connection> x_;
};
