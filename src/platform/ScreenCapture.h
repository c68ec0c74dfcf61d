#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

// An image from the screen, or the error code of the refusal (0 with an image).
struct Capture {
    QImage image;
    int error = 0;
    bool ok() const { return error == 0 && !image.isNull(); }
};

// Screen recording: the permission preflight, the confirming content request,
// window thumbnails and screenshots of an area.
class ScreenCapture {
public:
    // The error code of a capture the user has not allowed.
    static constexpr int declined = -3801;
    // The window is gone or cannot be captured.
    static constexpr int noWindow = -3811;
    // The user ended a selection without choosing anything.
    static constexpr int cancelled = -3818;

    virtual ~ScreenCapture() = default;
    // The system's quick answer whether capturing is allowed (it can be wrong).
    virtual bool preflight() = 0;
    // Asks for the shareable content (on-screen windows, no desktop elements):
    // `done` receives 0 on success or the error code, on the main thread.
    virtual void requestContent(std::function<void(int error)> done) = 0;
    // One window's image (the whole frame), scaled down to fit `fit` when that is
    // given, also where other windows cover it. Callable from any thread; it may
    // wait a moment for the window to draw itself, so keep it off the main thread.
    virtual Capture window(quint32 id, QSize fit = {}) = 0;
    // Part of the screen, global top-left coordinates.
    virtual Capture area(const QRect& rect) = 0;

    // Lets the user drag out an area of the screen (Escape or a click without an
    // area cancels); `done` gets the area's image as it was when the selection
    // began, or the error `cancelled`. Main thread; `done` runs there, once.
    virtual void selectArea(std::function<void(Capture)> done) = 0;
    // Lets the user click one pixel of the screen (Escape cancels); `done` gets its
    // colour, none when cancelled. Main thread; `done` runs there, once.
    virtual void sampleColor(std::function<void(std::optional<QColor>)> done) = 0;
};

ScreenCapture& screenCapture();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimScreenCapture.h.
void installScreenCapture(std::unique_ptr<ScreenCapture> backend);

// Shrinks an image to fit `fit` (keeping its proportions); unchanged without a size
// or when it fits already.
QImage fitImage(const QImage& image, QSize fit);
