#pragma once

#include "platform/ScreenCapture.h"

#include <QMap>

#include <functional>
#include <mutex>
#include <vector>

// Screen capture of tests: the answers to the permission checks are set by the
// caller, window images and what the user selects are handed in, and areas come
// back black.
class SimScreenCapture : public ScreenCapture {
public:
    bool preflight() override;
    void requestContent(std::function<void(int error)> done) override;
    Capture window(quint32 id, QSize fit = {}) override;
    Capture area(const QRect& rect) override;
    void selectArea(std::function<void(Capture)> done) override;
    void sampleColor(std::function<void(std::optional<QColor>)> done) override;

    void setPreflight(bool granted);
    // The answer of the next content requests; with `hold` the requests wait until
    // finishPending().
    void setContentAnswer(int error, bool hold = false);
    void finishPending();
    int contentRequests() const;
    void setWindowImage(quint32 id, const QImage& image);
    // Window captures answer this error while it is not 0.
    void setCaptureError(int error);
    // What the user selects next: an image (a null one cancels), a colour (none
    // cancels). Each answer serves one selection; without one the selection is
    // cancelled.
    void setSelection(const QImage& image);
    void setSample(std::optional<QColor> color);
    int selections() const;

private:
    mutable std::mutex mutex_;
    bool preflight_ = true;
    int contentError_ = 0;
    bool hold_ = false;
    int requests_ = 0;
    int captureError_ = 0;
    std::vector<std::function<void(int)>> pending_;
    QMap<quint32, QImage> images_;
    std::optional<QImage> selection_;
    std::optional<std::optional<QColor>> sample_;
    int selections_ = 0;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimScreenCapture& simScreenCapture();
