#pragma once

#include "platform/AudioInput.h"

#include <QString>

// One capture of the default input device through Qt Multimedia, made in the
// module "delvane-audio", which is loaded when the first capture starts: Qt
// Multimedia and the sound server's client library stay out of every start that
// records nothing.
class QtAudioCapture {
public:
    virtual ~QtAudioCapture() = default;
    // The device's format now; none without an input device.
    virtual std::optional<AudioFormat> format() = 0;
    virtual bool running() const = 0;
    // Starts the capture. Empty when it started, otherwise the German reason.
    // `receive` runs on the capture thread; `changed` on any thread, when the
    // devices changed or the capture stopped by itself.
    virtual QString start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed) = 0;
    // Stops it; no callback runs after it returns.
    virtual void stop() = 0;
};

// The module's entry: a new capture, owned by the caller.
using QtAudioCaptureEntry = QtAudioCapture*();
constexpr const char* audioModule = "delvane-audio";
constexpr const char* audioEntry = "delvaneQtAudioCapture";
