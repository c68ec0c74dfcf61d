#include "platform/sim/SimScreenCapture.h"

#include "base/Queues.h"

bool SimScreenCapture::preflight()
{
    std::lock_guard lock(mutex_);
    return preflight_;
}

void SimScreenCapture::requestContent(std::function<void(int error)> done)
{
    std::lock_guard lock(mutex_);
    ++requests_;
    if (hold_) {
        pending_.push_back(std::move(done));
        return;
    }
    const int error = contentError_;
    onMain([done = std::move(done), error] { done(error); });
}

void SimScreenCapture::finishPending()
{
    std::vector<std::function<void(int)>> pending;
    int error;
    {
        std::lock_guard lock(mutex_);
        pending.swap(pending_);
        error = contentError_;
        hold_ = false;
    }
    for (auto& done : pending)
        onMain([done = std::move(done), error] { done(error); });
}

Capture SimScreenCapture::window(quint32 id, QSize fit)
{
    std::lock_guard lock(mutex_);
    if (captureError_ != 0)
        return { QImage(), captureError_ };
    auto it = images_.find(id);
    if (it == images_.end())
        return { QImage(), noWindow };
    return { fitImage(*it, fit), 0 };
}

Capture SimScreenCapture::area(const QRect& rect)
{
    std::lock_guard lock(mutex_);
    if (captureError_ != 0)
        return { QImage(), captureError_ };
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    return { image, 0 };
}

void SimScreenCapture::setPreflight(bool granted)
{
    std::lock_guard lock(mutex_);
    preflight_ = granted;
}

void SimScreenCapture::setContentAnswer(int error, bool hold)
{
    std::lock_guard lock(mutex_);
    contentError_ = error;
    hold_ = hold;
}

int SimScreenCapture::contentRequests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void SimScreenCapture::setWindowImage(quint32 id, const QImage& image)
{
    std::lock_guard lock(mutex_);
    images_.insert(id, image);
}

void SimScreenCapture::setCaptureError(int error)
{
    std::lock_guard lock(mutex_);
    captureError_ = error;
}

void SimScreenCapture::selectArea(std::function<void(Capture)> done)
{
    std::lock_guard lock(mutex_);
    ++selections_;
    Capture capture { QImage(), cancelled };
    if (selection_ && !selection_->isNull())
        capture = { *selection_, 0 };
    selection_.reset();
    onMain([done = std::move(done), capture] { done(capture); });
}

void SimScreenCapture::sampleColor(std::function<void(std::optional<QColor>)> done)
{
    std::lock_guard lock(mutex_);
    ++selections_;
    const std::optional<QColor> color = sample_.value_or(std::nullopt);
    sample_.reset();
    onMain([done = std::move(done), color] { done(color); });
}

void SimScreenCapture::setSelection(const QImage& image)
{
    std::lock_guard lock(mutex_);
    selection_ = image;
}

void SimScreenCapture::setSample(std::optional<QColor> color)
{
    std::lock_guard lock(mutex_);
    sample_ = color;
}

int SimScreenCapture::selections() const
{
    std::lock_guard lock(mutex_);
    return selections_;
}
