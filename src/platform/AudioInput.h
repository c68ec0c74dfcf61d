#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

// The layout of audio samples.
struct AudioFormat {
    enum class Sample { int16, int32, float32 };

    double sampleRate = 0;
    int channels = 0;
    Sample sample = Sample::float32;
    // Interleaved: the channels' samples alternate; otherwise one channel's
    // samples follow the other's.
    bool interleaved = true;

    bool operator==(const AudioFormat&) const = default;
    int bytesPerSample() const { return sample == Sample::int16 ? 2 : 4; }
};

// A block of audio: `frames` samples per channel in `data`.
struct AudioBuffer {
    AudioFormat format;
    qint64 frames = 0;
    QByteArray data;

    // The samples of one channel when they are 32-bit floating point, each
    // `stride` floats apart; null otherwise.
    const float* floats(int channel, qint64* stride) const;
};

// One capture of the default input device (the microphone the desktop chose).
class AudioInput {
public:
    virtual ~AudioInput() = default;
    // The device's format now; none without an input device.
    virtual std::optional<AudioFormat> format() = 0;
    // Whether audio arrives now.
    virtual bool running() const = 0;
    // Starts the capture: `receive` gets every block of 2048 frames, on the
    // capture thread; `changed` is called on the main thread when the devices or
    // the default input changed, or the capture stopped by itself. Throws Failure.
    virtual void start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed) = 0;
    // Stops it and lets go of what start made; safe when not started. No
    // callback runs after it returns.
    virtual void stop() = 0;
};

// Makes the captures of the default input device.
class AudioInputs {
public:
    virtual ~AudioInputs() = default;
    virtual std::unique_ptr<AudioInput> make() = 0;
};

AudioInputs& audioInputs();
// Serves `backend` until the next reset. The sim backend is in
// platform/sim/SimAudioInputs.h.
void installAudioInputs(std::unique_ptr<AudioInputs> backend);
