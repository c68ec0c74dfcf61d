#pragma once

#include <QImage>
#include <QMap>
#include <QRect>
#include <QSize>

#include <functional>
#include <mutex>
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

    virtual ~ScreenCapture() = default;
    // The system's quick answer whether capturing is allowed (it can be wrong).
    virtual bool preflight() = 0;
    // Asks for the shareable content (on-screen windows, no desktop elements):
    // `done` receives 0 on success or the error code, on the main thread.
    virtual void requestContent(std::function<void(int error)> done) = 0;
    // One window's image (the whole frame), scaled down to fit `fit` when that is
    // given. Callable from any thread.
    virtual Capture window(quint32 id, QSize fit = {}) = 0;
    // Part of the screen, global top-left coordinates.
    virtual Capture area(const QRect& rect) = 0;
};

ScreenCapture& screenCapture();

class SimScreenCapture : public ScreenCapture {
public:
    bool preflight() override;
    void requestContent(std::function<void(int error)> done) override;
    Capture window(quint32 id, QSize fit = {}) override;
    Capture area(const QRect& rect) override;

    void setPreflight(bool granted);
    // The answer of the next content requests; with `hold` the requests wait until
    // finishPending().
    void setContentAnswer(int error, bool hold = false);
    void finishPending();
    int contentRequests() const;
    void setWindowImage(quint32 id, const QImage& image);
    // Window captures answer this error while it is not 0.
    void setCaptureError(int error);

private:
    mutable std::mutex mutex_;
    bool preflight_ = true;
    int contentError_ = 0;
    bool hold_ = false;
    int requests_ = 0;
    int captureError_ = 0;
    std::vector<std::function<void(int)>> pending_;
    QMap<quint32, QImage> images_;
};

SimScreenCapture& simScreenCapture();

// Shrinks an image to fit `fit` (keeping its proportions); unchanged without a size
// or when it fits already.
QImage fitImage(const QImage& image, QSize fit);
