#pragma once

#include "platform/AudioInput.h"

#include <atomic>
#include <memory>

class QtAudioCapture;

// The default input device through Qt Multimedia, which speaks to the sound
// server (PulseAudio, or PipeWire's server for it). The capture runs on a thread
// of its own and hands on blocks of 2048 frames; the device list is watched on
// the main thread. Qt Multimedia is loaded with the first capture (the module
// "delvane-audio").
class QtAudioInput : public AudioInput {
public:
    QtAudioInput();
    ~QtAudioInput() override;

    std::optional<AudioFormat> format() override;
    bool running() const override;
    void start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed) override;
    void stop() override;

    // The blocks handed on, in frames.
    static constexpr qint64 blockFrames = 2048;

private:
    // The module's capture, made on first use; nullptr while the module is missing.
    QtAudioCapture* capture();

    std::unique_ptr<QtAudioCapture> capture_;
    // Cleared by stop(): callbacks queued before it do nothing.
    std::shared_ptr<std::atomic<bool>> live_;
};

class QtAudioInputs : public AudioInputs {
public:
    std::unique_ptr<AudioInput> make() override { return std::make_unique<QtAudioInput>(); }
};
