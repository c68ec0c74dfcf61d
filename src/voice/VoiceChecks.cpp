// The self-check group of audio capture: the microphone driven through scripted
// inputs and a scheduler that only records its work, so every health check runs
// where the check chooses. Nothing here touches a microphone.
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"
#include "tools/QuickTools.h"
#include "voice/VoiceController.h"
#include "voice/VoiceMicrophone.h"
#include "voice/VoiceTarget.h"

#include <QDir>

#include <mutex>
#include <vector>

namespace selfcheck {

namespace {

// An input of the check: counts its starts and stops and keeps the callbacks of
// its last successful start for the check to call.
class SimulatedInput : public VoiceInput {
public:
    bool running() const override { return running_; }
    void start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed) override
    {
        ++starts;
        if (refuseStart)
            throw VoiceError(QStringLiteral("Simuliertes Startproblem"));
        receive_ = std::move(receive);
        changed_ = std::move(changed);
    }
    void stop() override
    {
        ++stops;
        running_ = false;
    }

    void setRunning(bool running) { running_ = running; }
    void changed() const
    {
        if (changed_)
            changed_();
    }
    void receive(const AudioBuffer& buffer) const
    {
        if (receive_)
            receive_(buffer);
    }

    int starts = 0;
    int stops = 0;
    bool refuseStart = false;

private:
    bool running_ = true;
    std::function<void()> changed_;
    std::function<void(const AudioBuffer&)> receive_;
};

// 2048 silent frames of one channel of 32-bit floats at `rate`.
AudioBuffer silence(double rate)
{
    AudioBuffer buffer;
    buffer.format = AudioFormat { rate, 1, AudioFormat::Sample::float32, false };
    buffer.frames = 2048;
    buffer.data = QByteArray(2048 * int(sizeof(float)), '\0');
    return buffer;
}

// What the microphone owns of a simulated input: the input itself stays with the
// check, which calls its callbacks after the microphone let go of it.
class Handle : public VoiceInput {
public:
    explicit Handle(std::shared_ptr<SimulatedInput> input)
        : input_(std::move(input))
    {
    }
    bool running() const override { return input_->running(); }
    void start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed) override
    {
        input_->start(std::move(receive), std::move(changed));
    }
    void stop() override { input_->stop(); }

private:
    std::shared_ptr<SimulatedInput> input_;
};

void voiceInputTests(Run&)
{
    std::vector<std::shared_ptr<SimulatedInput>> inputs;
    std::vector<std::shared_ptr<VoiceWorkItem>> work;
    std::mutex countLock;
    int delivered = 0;
    int failures = 0;
    const AudioFormat output { 16000, 1, AudioFormat::Sample::int16, false };

    VoiceMicrophone microphone(
        [&] {
            inputs.push_back(std::make_shared<SimulatedInput>());
            return std::make_unique<Handle>(inputs.back());
        },
        [&](double, std::shared_ptr<VoiceWorkItem> item) { work.push_back(std::move(item)); });
    auto consume = [&](const AudioBuffer& buffer, double) {
        ENSURE(buffer.frames > 0 && buffer.format.sampleRate == 16000);
        std::lock_guard lock(countLock);
        ++delivered;
    };
    auto fail = [&](const VoiceError&) { ++failures; };
    // Performs every recorded item that is not cancelled; what they schedule
    // waits for the next drain.
    auto drain = [&] {
        std::vector<std::shared_ptr<VoiceWorkItem>> taken;
        taken.swap(work);
        for (const auto& item : taken)
            item->perform();
    };
    auto deliveredNow = [&] {
        std::lock_guard lock(countLock);
        return delivered;
    };

    microphone.start(output, consume, fail);

    // Start-up changes: two changes replace the start-up check by one re-check,
    // which the buffer that follows satisfies.
    inputs[0]->changed();
    inputs[0]->changed();
    inputs[0]->receive(silence(48000));
    drain();
    ENSURE(failures == 0);
    ENSURE(inputs.size() == 1);
    ENSURE(inputs[0]->stops == 0);

    // Format switch: a new rate gets a converter of its own.
    inputs[0]->receive(silence(44100));
    ENSURE(deliveredNow() == 2);

    // Recovery: a stopped input is made anew.
    inputs[0]->setRunning(false);
    inputs[0]->changed();
    drain();
    ENSURE(inputs[0]->stops == 1);
    ENSURE(inputs.size() == 2);

    // Stale taps: the old input's buffers and changes go nowhere.
    inputs[0]->receive(silence(48000));
    inputs[0]->changed();
    inputs[1]->receive(silence(44100));
    drain();
    ENSURE(deliveredNow() == 3);

    // A re-check needs a buffer after the change.
    ENSURE(inputs.size() == 2 && failures == 0);
    inputs[1]->changed();
    drain();
    ENSURE(inputs.size() == 3);
    ENSURE(inputs[1]->stops == 1);

    inputs[2]->receive(silence(48000));
    inputs[2]->changed();
    drain();
    ENSURE(inputs.size() == 4);
    ENSURE(inputs[2]->stops == 1);

    // Release, as a dictation's end does: the pending re-check comes to nothing.
    inputs[3]->changed();
    microphone.release();
    drain();
    ENSURE(inputs.size() == 4);
    ENSURE(inputs[3]->stops == 1);
    ENSURE(failures == 0);

    // Retry limit: inputs that never deliver fail capture once, after the first
    // attempt and three restarts.
    microphone.start(output, consume, fail);
    for (int round = 0; round < 8; ++round)
        drain();
    ENSURE(failures == 1);
    ENSURE(inputs.size() == 8);
    for (const auto& input : inputs)
        ENSURE(input->stops == 1);
    microphone.release();
    say({ QStringLiteral("Voice input · startup changes, silent buffers, format switch, recovery, release, stale taps "
                         "and retry limit OK") });
}
const Group voiceInput("VoiceInput", voiceInputTests);

} // namespace

// With the voice package installed alone: its page filters by mode, the
// dictionary replaces whole words, drafts join, its command is found by a
// keyword, typed pieces keep every character whole, and a controller that was
// never switched on ignores its keys.
void voiceDictionaryTests(Run& run)
{
    Plugins& registry = run.global ? *run.global : plugins();
    ENSURE(registry.commandFor(QStringLiteral("voice")));
    if (Model* m = run.model) {
        for (const QString& mode : { QStringLiteral("Original"), QStringLiteral("Clean"), QStringLiteral("Smart") }) {
            m->query = mode.toLower();
            const QList<Row> rows = m->voiceRows();
            ENSURE(rows.size() == 1 && rows.first().title == QStringLiteral("Modus · ") + mode);
        }
        m->query = QString();
    }

    const VoiceWords words { { QStringLiteral("quarren"), QStringLiteral("Quarn") },
        { QStringLiteral("del vane"), QStringLiteral("Delvane") }, { QStringLiteral("c++"), QStringLiteral("C++") },
        { QStringLiteral("plus"), QStringLiteral("$1") }, { QStringLiteral("hello"), QStringLiteral("plus") } };
    ENSURE(VoiceMode::apply(QStringLiteral("Quarren geht mit DEL VANE und c++."), words)
        == QStringLiteral("Quarn geht mit Delvane und C++."));
    ENSURE(VoiceMode::apply(QStringLiteral("Quarrenin hello plus"), words) == QStringLiteral("Quarrenin plus $1"));

    ENSURE(VoiceController::join(QStringLiteral("Schon da"), QStringLiteral("neuer Text"))
        == QStringLiteral("Schon da neuer Text"));
    ENSURE(VoiceController::join(QStringLiteral("Hallo "), QStringLiteral("Welt")) == QStringLiteral("Hallo Welt"));

    if (Model* m = run.model) {
        const QList<Row> offered = m->commandRows(QStringLiteral("diktieren"));
        ENSURE(!offered.isEmpty() && offered.first().tag == QStringLiteral("/voice"));
        ENSURE(!m->features || !m->features->voice || !m->features->voice->activeID);
    }

    const QString greeting = QStringLiteral("Grüße \U0001F44B\U0001F3FE aus Augsburg! ");
    ENSURE(greeting.toUtf8().size() == 31);
    const QString text = greeting.repeated(8);
    const std::optional<QStringList> chunks = VoiceTarget::chunks(text);
    ENSURE(chunks.has_value());
    for (const QString& chunk : *chunks)
        ENSURE(chunk.size() <= 20);
    ENSURE(chunks->join(QString()) == text);

    VoiceController idle;
    idle.key(1, true);
    idle.key(1, false);
    idle.cancel();
    ENSURE(!idle.activeID && !idle.live());

    say({ QStringLiteral("Voice · dictionary, drafts, isolated plugin and disabled shortcuts OK") });
}

} // namespace selfcheck
