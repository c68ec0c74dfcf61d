/*
 * Loads the audio module's capture on first use and relays format, start and stop to it. Each
 * start gets its own `live_` flag, shared with the change notices it queues for the main thread,
 * so notices left over from an earlier capture are dropped.
 */
#include "platform/real/QtAudioInputs.h"

#include "base/Failure.h"
#include "base/Modules.h"
#include "base/Queues.h"
#include "platform/real/QtAudioCapture.h"

// Defined here because the header only declares QtAudioCapture, and the unique_ptr needs the full
// type to delete it.
QtAudioInput::QtAudioInput() = default;

QtAudioInput::~QtAudioInput()
{
    stop();
}

QtAudioCapture* QtAudioInput::capture()
{
    if (!capture_)
        if (QtAudioCaptureEntry* make = moduleFunction<QtAudioCaptureEntry>(audioModule, audioEntry))
            capture_.reset(make());
    return capture_.get();
}

std::optional<AudioFormat> QtAudioInput::format()
{
    QtAudioCapture* source = capture();
    return source ? source->format() : std::nullopt;
}

bool QtAudioInput::running() const
{
    return capture_ && capture_->running();
}

void QtAudioInput::start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed)
{
    stop();
    QtAudioCapture* source = capture();
    if (!source)
        throw Failure(moduleMissing(QStringLiteral("Toneingabe"), audioModule));
    live_ = std::make_shared<std::atomic<bool>>(true);
    // `changed` runs on the main thread, only while this capture is live.
    auto onChange = [live = live_, changed] {
        onMain([live, changed] {
            if (live->load())
                changed();
        });
    };
    const QString problem = source->start(std::move(receive), onChange);
    if (!problem.isEmpty())
        throw Failure(problem);
}

void QtAudioInput::stop()
{
    // Cleared before the capture stops, so a notice still arriving during the stop is ignored too.
    if (live_)
        live_->store(false);
    live_.reset();
    if (capture_)
        capture_->stop();
}
