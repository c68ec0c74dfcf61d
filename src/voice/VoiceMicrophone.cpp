/*
 * Captures microphone audio, turns it into one channel at the wanted rate and restarts an input
 * that stops delivering. attach() makes an input and a VoiceTap; on the capture thread each buffer
 * goes through VoiceTap::push(), which converts it and calls the consumer. On the main thread
 * verify() schedules checks that read the tap's count of delivered buffers and either let capture
 * go on, attach a new input or report failure. The tap's state is shared by both threads and is
 * touched only under its lock; the other members belong to the main thread.
 */
#include "voice/VoiceMicrophone.h"

#include "base/Clock.h"
#include "base/Queues.h"
#include "voice/VoiceSpeech.h"

#include <cmath>

namespace {

// The desktop's microphone as a capture input.
class VoiceEngineInput : public VoiceInput {
public:
    VoiceEngineInput()
        : input_(audioInputs().make())
    {
    }
    ~VoiceEngineInput() override { stop(); }

    bool running() const override { return input_->running(); }

    void start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed) override
    {
        const std::optional<AudioFormat> format = input_->format();
        // Written as a negated comparison so that a rate that is not a number is refused too.
        if (!format || !(format->sampleRate > 0) || format->channels == 0)
            throw VoiceError(QStringLiteral("Kein aktives Mikrofon. Bitte die Toneingabe in macOS prüfen."));
        // Set before the call, so that stop() still reaches the input when start() throws halfway.
        started_ = true;
        input_->start(std::move(receive), std::move(changed));
    }

    void stop() override
    {
        if (!started_)
            return;
        started_ = false;
        input_->stop();
    }

private:
    std::unique_ptr<AudioInput> input_;
    bool started_ = false;
};

const QString invalidFormat = QStringLiteral("Das Mikrofon liefert ein ungültiges Audioformat.");

// One sample of a channel as a number between -1 and 1.
float sampleAt(const AudioBuffer& buffer, qint64 frame, int channel)
{
    const AudioFormat& format = buffer.format;
    // Interleaved data alternates channels within a frame, planar data holds one channel after the
    // other. Frame 3 of channel 1 in a stereo buffer of 100 frames is at 3 * 2 + 1 = 7 or at 100 +
    // 3 = 103.
    const qint64 index = format.interleaved ? frame * format.channels + channel : channel * buffer.frames + frame;
    switch (format.sample) {
    case AudioFormat::Sample::int16:
        return reinterpret_cast<const qint16*>(buffer.data.constData())[index] / 32768.0f;
    case AudioFormat::Sample::int32:
        return float(reinterpret_cast<const qint32*>(buffer.data.constData())[index] / 2147483648.0);
    case AudioFormat::Sample::float32:
        return reinterpret_cast<const float*>(buffer.data.constData())[index];
    }
    return 0;
}

constexpr double pi = 3.14159265358979323846;

// The Blackman window's weight at x of the half width (|x| < 1).
double window(double x)
{
    // Maps -1..1 to 0..1. At x = 0 the weight is 0.42 + 0.5 + 0.08 = 1, at either edge 0.42 - 0.5
    // + 0.08 = 0, so the sinc fades out instead of breaking off.
    const double t = (x + 1) / 2;
    return 0.42 - 0.5 * std::cos(2 * pi * t) + 0.08 * std::cos(4 * pi * t);
}

} // namespace

// Checks the formats and, when the rates differ, prepares the filter. With equal rates halfWidth_
// stays 0, which convert() takes as the sign to skip resampling.
VoiceConverter::VoiceConverter(const AudioFormat& input, const AudioFormat& output)
    : input_(input)
    , output_(output)
{
    const bool convertible = output.channels == 1 && output.sampleRate > 0
        && (output.sample == AudioFormat::Sample::int16 || output.sample == AudioFormat::Sample::float32);
    if (!(input.sampleRate > 0) || input.channels <= 0 || !convertible)
        throw VoiceError(QStringLiteral("Kein aktives Mikrofon mit passendem Audioformat."));
    // Input samples per output sample: 48000 Hz to 16000 Hz gives 3. In that case the cut-off
    // below becomes 0.92 / 3, about 0.307, and the half width 16 / 0.307 rounded up, 53.
    step_ = input.sampleRate / output.sampleRate;
    if (input.sampleRate != output.sampleRate) {
        // Below the lower of the two Nyquist frequencies, with some room for the
        // filter's slope; wider in input samples the more the rate goes down.
        cutoff_ = std::min(1.0, output.sampleRate / input.sampleRate) * 0.92;
        halfWidth_ = int(std::ceil(16 / cutoff_));
        // The filter begins on silence: the first output sample needs no input
        // before the first buffer.
        pending_.assign(size_t(halfWidth_), 0.0f);
        position_ = 0;
        // The kernel over the distance from the output sample, tabulated finely
        // enough that interpolating between entries costs nothing audible: the
        // capture thread then spends a multiplication or two per tap.
        const size_t entries = size_t(halfWidth_ + 1) * kernelSteps + 2;
        kernel_.resize(entries);
        for (size_t i = 0; i < entries; ++i) {
            const double distance = double(i) / kernelSteps;
            if (distance >= halfWidth_ + 1) {
                kernel_[i] = 0;
                continue;
            }
            const double x = distance * cutoff_;
            // At distance 0 the quotient would be 0 / 0; its limit is 1.
            const double sinc = x < 1e-9 ? 1.0 : std::sin(pi * x) / (pi * x);
            kernel_[i] = float(sinc * window(distance / (halfWidth_ + 1)));
        }
    }
}

double VoiceConverter::kernel(double distance) const
{
    // Distance 1.5 lands on entry 768 exactly; distances between two entries are interpolated
    // linearly.
    const double at = distance * kernelSteps;
    const auto index = size_t(at);
    if (index + 1 >= kernel_.size())
        return 0;
    const double fraction = at - double(index);
    return kernel_[index] + (kernel_[index + 1] - kernel_[index]) * fraction;
}

// Checks the buffer, mixes it down, resamples and writes the output samples. Input the filter
// still needs stays in pending_ for the next call, so buffers must arrive in order and without
// gaps.
AudioBuffer VoiceConverter::convert(const AudioBuffer& buffer)
{
    if (buffer.format != input_)
        throw VoiceError(invalidFormat);
    // The number of samples expected: 480 frames at 48000 Hz make 160 at 16000 Hz. An empty buffer
    // gives 0 and is refused; the upper bound limits what is reserved below.
    const double capacity = std::ceil(output_.sampleRate * double(buffer.frames) / buffer.format.sampleRate);
    if (!(capacity > 0) || capacity >= 1000000)
        throw VoiceError(invalidFormat);
    // sampleAt() reads without a bounds check, so the data must cover every frame of every channel
    // first.
    const qint64 bytesNeeded = buffer.frames * buffer.format.channels * buffer.format.bytesPerSample();
    if (buffer.data.size() < bytesNeeded)
        throw VoiceError(invalidFormat);

    // One channel: the mean of all.
    std::vector<float> mono(size_t(buffer.frames));
    const int channels = buffer.format.channels;
    for (qint64 frame = 0; frame < buffer.frames; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel)
            sum += sampleAt(buffer, frame, channel);
        mono[size_t(frame)] = sum / float(channels);
    }

    std::vector<float> out;
    out.reserve(size_t(capacity) + 64);
    if (halfWidth_ == 0) {
        out = std::move(mono);
    } else {
        pending_.insert(pending_.end(), mono.begin(), mono.end());
        // Output sample k lies at position_ among the pending input samples,
        // behind the newest input by the filter's half width.
        while (position_ + halfWidth_ < double(pending_.size()) && out.size() < size_t(capacity) + 64) {
            // position_ counts from the start of the kept history, which is halfWidth_ samples
            // long. With 53 zeros in front, the first output is centred on index 53, the first
            // real sample.
            const double centre = position_ + halfWidth_;
            const auto first = qint64(std::floor(centre)) - halfWidth_ + 1;
            double sum = 0;
            double weights = 0;
            for (qint64 n = first; n <= first + 2 * halfWidth_ - 1; ++n) {
                // Near the newest input the window reaches past the samples present. Those taps
                // are left out, and dividing by the sum of the weights used keeps the volume
                // constant.
                if (n < 0 || n >= qint64(pending_.size()))
                    continue;
                const double weight = kernel(std::fabs(centre - double(n)));
                sum += pending_[size_t(n)] * weight;
                weights += weight;
            }
            out.push_back(weights != 0 ? float(sum / weights) : 0.0f);
            position_ += step_;
        }
        // Keep what the next output samples still reach back to.
        const auto keepFrom = qint64(std::floor(position_));
        // Dropping samples shifts the indices, so position_ moves by the same amount and keeps its
        // fraction. After a first buffer of 480 frames at step 3, position_ is 480: 480 of 533
        // samples go, 53 stay and position_ is 0 again.
        if (keepFrom > 0) {
            pending_.erase(pending_.begin(), pending_.begin() + std::min<qint64>(keepFrom, qint64(pending_.size())));
            position_ -= double(keepFrom);
        }
    }
    if (out.empty())
        throw VoiceError(QStringLiteral("Audio konnte nicht konvertiert werden."));

    AudioBuffer converted;
    converted.format = output_;
    converted.frames = qint64(out.size());
    if (output_.sample == AudioFormat::Sample::float32) {
        converted.data = QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() * sizeof(float)));
    } else {
        converted.data.resize(qsizetype(out.size() * sizeof(qint16)));
        auto* samples = reinterpret_cast<qint16*>(converted.data.data());
        // Clamped before scaling, since the filter can overshoot and a value beyond 16 bits would
        // wrap. 0.5 becomes 16384, -1 becomes -32767.
        for (size_t i = 0; i < out.size(); ++i)
            samples[i] = qint16(std::lround(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
    }
    return converted;
}

void VoiceTap::push(const AudioBuffer& buffer, const AudioFormat& format,
    const std::function<void(const AudioBuffer&, double)>& consume, const std::function<void()>& changed)
{
    if (!state.active || state.failed)
        return;
    try {
        // A converter accepts only the format it was built for. A change of format builds a new
        // one, whose filter starts on silence again.
        if (!state.converter || state.converter->input() != buffer.format)
            state.converter = std::make_unique<VoiceConverter>(buffer.format, format);
        const AudioBuffer converted = state.converter->convert(buffer);
        const double level = VoiceMicrophone::level(buffer);
        // The count is what the checks in verify() watch; it grows only after a successful
        // conversion.
        ++state.delivered;
        if (buffer.format.sampleRate > 0)
            state.seconds += double(buffer.frames) / buffer.format.sampleRate;
        // Runs with the tap's lock held, so the consumer must not call detach() or
        // capturedSeconds(), which take the same lock.
        consume(converted, level);
    } catch (const VoiceError&) {
        // Later buffers are now ignored and the count stands still, so the check that `changed`
        // schedules finds no progress and replaces the input.
        state.failed = true;
        onMain(changed);
    }
}

double VoiceMicrophone::capturedSeconds() const
{
    if (!tap_)
        return earlierSeconds_;
    std::lock_guard lock(tap_->lock);
    return earlierSeconds_ + tap_->state.seconds;
}

double VoiceMicrophone::level(const AudioBuffer& buffer)
{
    qint64 stride = 1;
    const float* samples = buffer.floats(0, &stride);
    if (!samples)
        return 0;
    float peak = 0;
    for (qint64 frame = 0; frame < buffer.frames; frame += 8)
        peak = std::max(peak, std::fabs(samples[frame * stride]));
    // The root lifts quiet speech: a peak of 0.125 gives 0.5, and 0.5 or more gives 1.
    return std::min(std::sqrt(2.0 * double(peak)), 1.0);
}

VoiceMicrophone::VoiceMicrophone(InputFactory makeInput, Scheduler schedule)
    : makeInput_(std::move(makeInput))
    , schedule_(std::move(schedule))
{
    if (!makeInput_)
        makeInput_ = [] { return std::make_unique<VoiceEngineInput>(); };
    if (!schedule_)
        schedule_ = [](double seconds, std::shared_ptr<VoiceWorkItem> item) {
            appClock().after(seconds, nullptr, [item] { item->perform(); });
        };
}

VoiceMicrophone::~VoiceMicrophone()
{
    release();
}

void VoiceMicrophone::start(const AudioFormat& format, Consume consume, Fail fail)
{
    // Must come before the reset of earlierSeconds_, because detach() adds the old tap's seconds
    // to it.
    detach();
    consume_ = nullptr;
    fail_ = nullptr;
    output_.reset();
    restarts_ = 0;
    earlierSeconds_ = 0;
    output_ = format;
    consume_ = std::move(consume);
    fail_ = std::move(fail);
    attach();
}

void VoiceMicrophone::start(const std::shared_ptr<VoiceSpeech>& speech, std::function<void(double)> level)
{
    // The consumer keeps the recogniser alive while audio may still arrive; the failure callback
    // holds it weakly and does nothing once it is gone.
    std::weak_ptr<VoiceSpeech> weak = speech;
    start(
        speech->format(),
        [speech, level](const AudioBuffer& buffer, double value) {
            if (level)
                level(value);
            speech->push(buffer);
        },
        [weak](const VoiceError& error) {
            if (const auto recogniser = weak.lock())
                recogniser->endInput(error);
        });
}

void VoiceMicrophone::detach()
{
    if (check_) {
        check_->cancel();
        check_.reset();
    }
    if (tap_) {
        // Taking the lock waits for a push() in progress, and later ones return at once, so this
        // tap's consumer is not called after detach(). The lock is released before the input
        // stops, so a stop that waits for a running callback cannot deadlock on it.
        std::lock_guard lock(tap_->lock);
        tap_->state.active = false;
        earlierSeconds_ += tap_->state.seconds;
    }
    tap_.reset();
    if (input_) {
        input_->stop();
        input_.reset();
    }
}

void VoiceMicrophone::release()
{
    detach();
    consume_ = nullptr;
    fail_ = nullptr;
    output_.reset();
}

void VoiceMicrophone::attach()
{
    if (!output_ || !consume_)
        return;
    input_ = makeInput_();
    tap_ = std::make_shared<VoiceTap>();

    QPointer<VoiceMicrophone> self(this);
    std::weak_ptr<VoiceTap> weakTap = tap_;
    auto changed = [self, weakTap] {
        const std::shared_ptr<VoiceTap> tap = weakTap.lock();
        // A notice from an input already replaced finds another tap, or none, and is dropped.
        if (!self || !tap || tap != self->tap_)
            return;
        // An input that still runs gets longer to deliver again than one that has stopped.
        self->verify(self->input_ && self->input_->running() ? 0.55 : 0.15, false);
    };
    // The capture thread works on copies of format and consumer and shares ownership of the tap,
    // so it does not read members the main thread may be changing.
    auto receive = [tap = tap_, format = *output_, consume = consume_, changed](const AudioBuffer& buffer) {
        if (buffer.frames == 0)
            return;
        std::lock_guard lock(tap->lock);
        tap->push(buffer, format, consume, changed);
    };
    try {
        input_->start(std::move(receive), changed);
    } catch (const std::exception&) {
        // A failed start is not reported here; the check finds the input not running and goes
        // through the usual restart.
        verify(0.35, false);
        return;
    }
    verify(1.2, true);
}

void VoiceMicrophone::verify(double seconds, bool startup)
{
    if (!tap_)
        return;
    if (check_) {
        // One check is pending at a time. Only a startup check gives way, and only to a check for
        // a change; otherwise the pending one stands.
        if (startup || !startupCheck_)
            return;
        check_->cancel();
        check_.reset();
    }
    startupCheck_ = startup;
    qint64 baseline = 0;
    // At startup any buffer since attach() counts, so the baseline is 0. After a change only
    // buffers delivered from now on prove that the input recovered.
    if (!startup) {
        std::lock_guard lock(tap_->lock);
        baseline = tap_->state.delivered;
    }
    auto item = std::make_shared<VoiceWorkItem>();
    QPointer<VoiceMicrophone> self(this);
    std::weak_ptr<VoiceTap> weakTap = tap_;
    item->work = [self, weakTap, baseline] {
        const std::shared_ptr<VoiceTap> tap = weakTap.lock();
        if (!self || !tap || tap != self->tap_)
            return;
        self->check_.reset();
        qint64 delivered = 0;
        {
            std::lock_guard lock(tap->lock);
            delivered = tap->state.delivered;
        }
        // Healthy: no further check is scheduled until the input reports a change.
        if (self->input_ && self->input_->running() && delivered > baseline)
            return;
        self->detach();
        // restarts_ is 0, 1 and 2 at the three restarts; the fourth failed check finds 3 and gives
        // up.
        if (self->restarts_ > 2) {
            // Moved to a local and called last, when the members are already cleared, so the
            // callback may start a new capture on this object.
            const Fail fail = std::move(self->fail_);
            self->consume_ = nullptr;
            self->fail_ = nullptr;
            self->output_.reset();
            if (fail)
                fail(VoiceError(QStringLiteral(
                    "Kein stabiler Mikrofoneingang. Bitte unter „Ton → Eingabe“ ein Mikrofon auswählen.")));
            return;
        }
        ++self->restarts_;
        self->attach();
    };
    check_ = item;
    schedule_(seconds, item);
}
