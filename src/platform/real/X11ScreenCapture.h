#pragma once

#include "platform/ScreenCapture.h"

#include <memory>

class X11Connection;

// Captures through the X server itself: a window's frame from its Composite pixmap,
// redirected for the capture where no compositor does it and something covers the
// window (so covered parts are the window's own), else straight from the window
// (xcb_get_image).
// X11 asks no permission: the preflight and the content request always succeed.
class X11ScreenCapture : public ScreenCapture {
public:
    X11ScreenCapture();
    ~X11ScreenCapture() override;

    bool preflight() override { return true; }
    void requestContent(std::function<void(int error)> done) override;
    Capture window(quint32 id, QSize fit = {}) override;
    Capture area(const QRect& rect) override;
    // Our own overlay over a grab of the whole desktop.
    void selectArea(std::function<void(Capture)> done) override;
    void sampleColor(std::function<void(std::optional<QColor>)> done) override;

private:
    // The whole desktop (every screen), in device pixels.
    Capture desktop();
    Capture image(quint32 drawable, int x, int y, int width, int height);
    Capture fromPixmap(quint32 window, int width, int height);
    // The top-level window shows whole on the screen: inside the root window, and
    // no shown window above it overlaps it.
    bool uncovered(quint32 frame, int width, int height);

    std::shared_ptr<X11Connection> x_;
    bool composite_ = false;
};
