#pragma once

#include "platform/AudioInput.h"
#include "voice/VoiceError.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class VoiceSpeech;

// One audio input as capture uses it: the microphone of the desktop, or a
// scripted one in the self-check.
class VoiceInput {
public:
    virtual ~VoiceInput() = default;
    // Whether the input produces audio now.
    virtual bool running() const = 0;
    // `receive` gets every captured buffer, on the capture thread; `changed` is
    // called on the main thread when the input's configuration changed. Throws.
    virtual void start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed) = 0;
    // Stops the input; safe when it was not started.
    virtual void stop() = 0;
};

// Converts captured buffers of one format to the recogniser's format (another
// rate, one channel, 16-bit samples), keeping the filter's state from buffer to
// buffer.
class VoiceConverter {
public:
    // Throws VoiceError "Kein aktives Mikrofon mit passendem Audioformat." when
    // the input format has no rate or channels, or the formats cannot be converted.
    VoiceConverter(const AudioFormat& input, const AudioFormat& output);

    const AudioFormat& input() const { return input_; }
    const AudioFormat& output() const { return output_; }
    // Throws VoiceError.
    AudioBuffer convert(const AudioBuffer& buffer);

private:
    AudioFormat input_;
    AudioFormat output_;
    // The filter's weight at a distance in input samples.
    double kernel(double distance) const;
    // Entries of the kernel's table per input sample.
    static constexpr size_t kernelSteps = 512;

    // Resampling: the windowed-sinc filter's half width in input samples, the
    // kernel's cut-off and table, the input samples kept, and where the next
    // output sample lies among them.
    int halfWidth_ = 0;
    double cutoff_ = 1;
    std::vector<float> kernel_;
    double step_ = 1;
    std::vector<float> pending_;
    double position_ = 0;
};

// What the audio thread and the main thread share of one attached input.
class VoiceTap {
public:
    struct State {
        bool active = true;
        qint64 delivered = 0;
        // Seconds of input delivered, in the input's own time.
        double seconds = 0;
        std::unique_ptr<VoiceConverter> converter;
        bool failed = false;
    };

    // Converts the buffer to `format` and hands it with its level to `consume`;
    // a failed conversion stops the tap and calls `changed` on the main thread.
    // The caller holds the lock.
    void push(const AudioBuffer& buffer, const AudioFormat& format,
        const std::function<void(const AudioBuffer&, double)>& consume, const std::function<void()>& changed);

    std::mutex lock;
    State state;
};

// A piece of work handed to the scheduler; cancelled work is not performed.
struct VoiceWorkItem {
    std::function<void()> work;
    bool cancelled = false;

    void cancel() { cancelled = true; }
    void perform()
    {
        if (!cancelled && work)
            work();
    }
};

// Microphone capture for one dictation, with its health checks: an input that
// does not deliver, fails to start or changes its configuration is torn down and
// made anew, up to three times, before capture gives up. Main thread.
class VoiceMicrophone : public QObject {
public:
    using InputFactory = std::function<std::unique_ptr<VoiceInput>()>;
    using Scheduler = std::function<void(double seconds, std::shared_ptr<VoiceWorkItem>)>;
    using Consume = std::function<void(const AudioBuffer&, double level)>;
    using Fail = std::function<void(const VoiceError&)>;

    // Defaults: the desktop's microphone, and work run by the clock after the delay.
    explicit VoiceMicrophone(InputFactory makeInput = {}, Scheduler schedule = {});
    ~VoiceMicrophone() override;

    // Starts capture anew: every converted buffer goes to `consume` (on the audio
    // thread) with its level, the end of capture to `fail`.
    void start(const AudioFormat& format, Consume consume, Fail fail);
    // The form a dictation uses: converted to the recogniser's format and pushed
    // into it, the level to `level`; giving up ends the recogniser's input.
    void start(const std::shared_ptr<VoiceSpeech>& speech, std::function<void(double)> level);
    // Stops the checks and the input; the callbacks stay until the next start.
    void detach();
    // detach(), and the callbacks and format are dropped.
    void release();

    // The level of a captured buffer: the square root of twice the peak of every
    // eighth sample of its first channel, at most 1; 0 without float samples.
    static double level(const AudioBuffer& buffer);

    // For the checks of tests and the self-check.
    int restarts() const { return restarts_; }
    bool attached() const { return tap_ != nullptr; }
    // Seconds of audio the inputs of this capture have delivered so far, those
    // torn down and made anew included.
    double capturedSeconds() const;

private:
    void attach();
    void verify(double seconds, bool startup);

    InputFactory makeInput_;
    Scheduler schedule_;
    std::unique_ptr<VoiceInput> input_;
    std::shared_ptr<VoiceTap> tap_;
    std::shared_ptr<VoiceWorkItem> check_;
    bool startupCheck_ = false;
    int restarts_ = 0;
    double earlierSeconds_ = 0;
    std::optional<AudioFormat> output_;
    Consume consume_;
    Fail fail_;
};
