// Audio capture and recognition of a dictation: the level, the conversion to the
// recogniser's format, the microphone's retries on the sim capture, the bounded
// input and the folding of results on the sim recogniser; then the real parts:
// speech that espeak-ng makes, recognised by PocketSphinx, once from a file and
// once captured from a PulseAudio daemon of the test's own.
#include "SoundServer.h"
#include "VoiceTest.h"
#include "base/Subprocess.h"
#include "platform/real/PocketSphinxRecognizer.h"
#include "platform/real/QtAudioInputs.h"
#include "platform/sim/SimAudioInputs.h"
#include "platform/sim/SimSpeechRecognizer.h"
#include "support/Daemon.h"
#include "support/TestEnv.h"
#include "voice/VoiceMicrophone.h"
#include "voice/VoiceSpeech.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr double pi = 3.14159265358979323846;
const AudioFormat recogniserFormat { 16000, 1, AudioFormat::Sample::int16, false };

// `frames` frames of floats at `rate`, every channel `amplitude` × sin of `hertz`,
// with one `spike` (if any) at frame 1.
AudioBuffer tone(double rate, int channels, qint64 frames, double hertz, double amplitude, bool interleaved = true)
{
    AudioBuffer buffer;
    buffer.format = AudioFormat { rate, channels, AudioFormat::Sample::float32, interleaved };
    buffer.frames = frames;
    buffer.data.resize(qsizetype(frames * channels * qint64(sizeof(float))));
    auto* samples = reinterpret_cast<float*>(buffer.data.data());
    for (qint64 frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel) {
            const qint64 index = interleaved ? frame * channels + channel : channel * frames + frame;
            samples[index] = float(amplitude * std::sin(2 * pi * hertz * double(frame) / rate));
        }
    return buffer;
}

AudioBuffer constant(qint64 frames, const std::vector<std::pair<qint64, float>>& samples)
{
    AudioBuffer buffer = tone(48000, 1, frames, 0, 0);
    auto* data = reinterpret_cast<float*>(buffer.data.data());
    for (const auto& [index, value] : samples)
        data[index] = value;
    return buffer;
}

double rms(const AudioBuffer& buffer, qint64 skip)
{
    const auto* samples = reinterpret_cast<const qint16*>(buffer.data.constData());
    double sum = 0;
    for (qint64 i = skip; i < buffer.frames; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(buffer.frames - skip)) / 32768.0;
}

TEST(VoiceLevel, PeakOfEveryEighthSample)
{
    struct Case {
        const char* what;
        AudioBuffer buffer;
        double level;
    };
    AudioBuffer integers = constant(64, {});
    integers.format.sample = AudioFormat::Sample::int16;
    const Case cases[] = {
        { "peak 0.5", constant(64, { { 8, 0.5f } }), 1.0 },
        { "peak 0.125", constant(64, { { 16, -0.125f } }), 0.5 },
        { "silence", constant(64, {}), 0.0 },
        { "between the looked-at samples", constant(64, { { 3, 0.9f } }), 0.0 },
        { "no float samples", integers, 0.0 },
    };
    for (const Case& test : cases)
        EXPECT_DOUBLE_EQ(VoiceMicrophone::level(test.buffer), test.level) << test.what;
}

TEST(VoiceConversion, ResamplesToOneChannelWithoutAliasing)
{
    // Two channels at 48 kHz, in buffers of 2048 frames, as a headset delivers them.
    VoiceConverter converter(tone(48000, 2, 1, 0, 0).format, recogniserFormat);
    auto run = [&](double hertz) {
        VoiceConverter fresh(tone(48000, 2, 1, 0, 0).format, recogniserFormat);
        AudioBuffer whole;
        whole.format = recogniserFormat;
        const AudioBuffer source = tone(48000, 2, 2048 * 8, hertz, 0.5);
        for (qint64 start = 0; start < source.frames; start += 2048) {
            AudioBuffer block;
            block.format = source.format;
            block.frames = 2048;
            block.data = source.data.mid(qsizetype(start * 2 * 4), 2048 * 2 * 4);
            const AudioBuffer converted = fresh.convert(block);
            EXPECT_EQ(converted.format, recogniserFormat);
            EXPECT_LE(converted.frames, 683 + 64);
            whole.data += converted.data;
            whole.frames += converted.frames;
        }
        // A third of the frames, give or take the filter's delay.
        EXPECT_NEAR(double(whole.frames), 2048 * 8 / 3.0, 40);
        return rms(whole, 100);
    };
    // A speech tone keeps its strength (0.5 peak: 0.354 RMS), a tone above the new
    // rate's Nyquist frequency does not fold back into the band.
    EXPECT_NEAR(run(440), 0.354, 0.02);
    EXPECT_LT(run(12000), 0.01);
}

TEST(VoiceConversion, Refusals)
{
    EXPECT_THROW(
        VoiceConverter(AudioFormat { 0, 1, AudioFormat::Sample::float32, true }, recogniserFormat), VoiceError);
    VoiceConverter converter(AudioFormat { 48000, 1, AudioFormat::Sample::float32, true }, recogniserFormat);
    try {
        converter.convert(tone(44100, 1, 2048, 440, 0.5));
        FAIL() << "a buffer of another format was converted";
    } catch (const VoiceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Das Mikrofon liefert ein ungültiges Audioformat."));
    }
    AudioBuffer truncated = tone(48000, 1, 2048, 440, 0.5);
    truncated.data.truncate(100);
    EXPECT_THROW(converter.convert(truncated), VoiceError) << "fewer bytes than frames";
}

// The microphone on the sim capture of the desktop, with a scheduler whose work
// the test performs.
class Microphone : public ::testing::Test {
protected:
    void drain()
    {
        auto taken = std::move(work);
        work.clear();
        for (const auto& [delay, item] : taken)
            item->perform();
    }
    TestEnv env;
    std::vector<std::pair<double, std::shared_ptr<VoiceWorkItem>>> work;
    VoiceMicrophone microphone { {},
        [this](double delay, std::shared_ptr<VoiceWorkItem> item) { work.emplace_back(delay, std::move(item)); } };
};

TEST_F(Microphone, WithoutAnInputDeviceItRetriesAndGivesUpOnce)
{
    simAudioInputs().setFormat(std::nullopt);
    QStringList failures;
    microphone.start(
        recogniserFormat, [](const AudioBuffer&, double) {},
        [&](const VoiceError& error) { failures << error.message(); });
    ASSERT_EQ(work.size(), 1u);
    EXPECT_DOUBLE_EQ(work[0].first, 0.35) << "a failed start is retried soon";
    for (int round = 0; round < 6; ++round)
        drain();
    EXPECT_EQ(
        failures, QStringList { "Kein stabiler Mikrofoneingang. Bitte unter „Ton → Eingabe“ ein Mikrofon auswählen." });
    EXPECT_FALSE(microphone.attached());
    EXPECT_TRUE(simAudioInputs().inputs().isEmpty()) << "every capture was let go";
}

TEST_F(Microphone, DeliversConvertedBuffersAndIgnoresEmptyOnes)
{
    std::vector<std::pair<AudioBuffer, double>> got;
    microphone.start(
        recogniserFormat, [&](const AudioBuffer& buffer, double level) { got.emplace_back(buffer, level); },
        [](const VoiceError&) { ADD_FAILURE() << "capture failed"; });
    ASSERT_EQ(simAudioInputs().inputs().size(), 1);
    SimAudioInput* input = simAudioInputs().inputs().first();
    input->deliver(tone(48000, 1, 0, 440, 0.5));
    input->deliver(tone(48000, 1, 2048, 440, 0.125));
    ASSERT_EQ(got.size(), 1u) << "a buffer of no frames is no buffer";
    EXPECT_EQ(got[0].first.format, recogniserFormat);
    EXPECT_NEAR(got[0].second, 0.5, 0.01);
    ASSERT_EQ(work.size(), 1u);
    EXPECT_DOUBLE_EQ(work[0].first, 1.2);
    drain();
    EXPECT_EQ(input->stops(), 0) << "a delivering capture is healthy";
    microphone.release();
    // The capture is let go with the end, so nothing can come after it.
    EXPECT_TRUE(simAudioInputs().inputs().isEmpty()) << "the capture was let go";
    EXPECT_EQ(got.size(), 1u) << "nothing after the end";
}

// Recognition on the sim recogniser.
class Recognition : public ::testing::Test {
protected:
    // Runs `speech` until its outcome arrives; the updates in `updates`.
    VoiceRecognition outcome(const std::shared_ptr<VoiceSpeech>& speech)
    {
        std::optional<VoiceRecognition> result;
        speech->run(
            [this](const QString& text) {
                std::lock_guard lock(mutex);
                updates << text;
            },
            [&](const VoiceRecognition& done) { result = done; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20));
        return result.value_or(VoiceRecognition {});
    }
    static AudioBuffer block() { return tone(16000, 1, 160, 440, 0.1); }
    TestEnv env;
    std::mutex mutex;
    QStringList updates;
};

TEST_F(Recognition, PartialAndFinalResultsFold)
{
    simSpeechRecognizer().script(
        { { { "Hallo", false } }, { { "Hallo Welt", false } }, { { "Hallo Welt.", true } }, { { " Noch", false } } },
        {});
    const auto speech = VoiceSpeech::create(QStringLiteral("de_DE"), true);
    for (int i = 0; i < 4; ++i)
        speech->push(block());
    speech->endInput();
    const VoiceRecognition result = outcome(speech);
    EXPECT_EQ(updates, (QStringList { "Hallo", "Hallo Welt", "Hallo Welt.", "Hallo Welt. Noch" }));
    EXPECT_EQ(result.text, QStringLiteral("Hallo Welt. Noch"));

    simSpeechRecognizer().script({}, {});
    const auto silent = VoiceSpeech::create(QStringLiteral("de_DE"), true);
    silent->endInput();
    EXPECT_EQ(outcome(silent).text, QString());
}

TEST_F(Recognition, TheHundredAndFirstWaitingBufferEndsIt)
{
    // Before the recogniser takes any: a hundred wait, the next has no room.
    const auto full = VoiceSpeech::create(QStringLiteral("en_US"), true);
    for (size_t i = 0; i < VoiceSpeech::backlog; ++i)
        full->push(block());
    full->endInput();
    EXPECT_TRUE(outcome(full).text) << "a hundred waiting buffers fit";
    EXPECT_EQ(simSpeechRecognizer().fed(), int(VoiceSpeech::backlog));

    const auto over = VoiceSpeech::create(QStringLiteral("en_US"), true);
    for (size_t i = 0; i < VoiceSpeech::backlog + 1; ++i)
        over->push(block());
    over->endInput(); // too late: the input ended with the overflow
    const VoiceRecognition result = outcome(over);
    EXPECT_FALSE(result.text);
    EXPECT_EQ(result.failure, QStringLiteral("Audio konnte nicht rechtzeitig verarbeitet werden."));
}

TEST_F(Recognition, ModelsAndLanguages)
{
    struct Case {
        const char* language;
        QStringList supported, installed;
        QString failure;
    };
    const Case cases[] = {
        { "fr_FR", { "en-US", "de-DE" }, { "en-US", "de-DE" }, "Diese Sprache ist lokal nicht verfügbar." },
        { "de_DE", { "de-DE" }, {}, "" }, // installed on request
        { "de", { "de-DE" }, { "de-DE" }, "" },
    };
    for (const Case& test : cases) {
        simSpeechRecognizer().setLocales(test.supported, test.installed);
        QString failure;
        try {
            VoiceSpeech::create(QString::fromUtf8(test.language), true);
        } catch (const VoiceError& error) {
            failure = error.message();
        }
        EXPECT_EQ(failure, test.failure) << test.language;
    }
    simSpeechRecognizer().setInstallFailure(QStringLiteral("Kein Platz"));
    simSpeechRecognizer().setLocales({ "de-DE" }, {});
    EXPECT_THROW(VoiceSpeech::create(QStringLiteral("de_DE"), true), Failure);
    try {
        VoiceSpeech::create(QStringLiteral("de_DE"), false);
        FAIL() << "a recognition without its model";
    } catch (const VoiceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Bitte unter /voice das Sprachmodell laden."));
    }
    simSpeechRecognizer().setAvailable(false);
    EXPECT_THROW(VoiceSpeech::create(QStringLiteral("en_US"), true), VoiceError);
}

// Speech of espeak-ng: 16-bit mono samples and their rate, from its WAV file.
struct Spoken {
    AudioBuffer audio;
    QString file;
};
Spoken speak(const TestEnv& env, const QString& text)
{
    Spoken spoken;
    spoken.file = env.path("spoken.wav");
    SubprocessOptions options;
    options.program = QStringLiteral("/usr/bin/espeak-ng");
    options.arguments = { "-v", "en-us+klatt", "-s", "140", "-w", spoken.file, text };
    const SubprocessResult result = Subprocess::run(options);
    EXPECT_TRUE(result.succeeded()) << "espeak-ng failed";
    QFile file(spoken.file);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    // RIFF chunks after the 12-byte header: "fmt " with the rate, then "data".
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const auto size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        if (id == "fmt ") {
            spoken.audio.format.sampleRate = qFromLittleEndian<quint32>(wav.constData() + at + 12);
            spoken.audio.format.channels = qFromLittleEndian<quint16>(wav.constData() + at + 10);
        } else if (id == "data") {
            spoken.audio.data = wav.mid(at + 8, qsizetype(size));
        }
        at += 8 + qsizetype(size);
    }
    spoken.audio.format.sample = AudioFormat::Sample::int16;
    spoken.audio.frames = spoken.audio.data.size() / 2;
    return spoken;
}

const QString sentence = QStringLiteral("we are going to the store to buy some food");

// How many of the sentence's ten words the text has (the synthetic voice is
// not always heard right).
int wordsHeard(const QString& text)
{
    const QStringList heard = text.toLower().split(u' ', Qt::SkipEmptyParts);
    int found = 0;
    for (const QString& word : sentence.split(u' '))
        found += heard.contains(word) ? 1 : 0;
    return found;
}

class RealRecognition : public Recognition {
protected:
    void SetUp() override { installSpeechRecognizer(std::make_unique<PocketSphinxRecognizer>()); }
};

TEST_F(RealRecognition, SpokenEnglishComesBack)
{
    const Spoken spoken = speak(env, sentence);
    ASSERT_GT(spoken.audio.frames, 10000);
    const auto speech = VoiceSpeech::create(QStringLiteral("en_US"), true);
    EXPECT_EQ(speech->format(), recogniserFormat);
    VoiceConverter converter(spoken.audio.format, speech->format());
    for (qint64 start = 0; start < spoken.audio.frames; start += 2048) {
        AudioBuffer block;
        block.format = spoken.audio.format;
        block.frames = std::min<qint64>(2048, spoken.audio.frames - start);
        block.data = spoken.audio.data.mid(qsizetype(start * 2), qsizetype(block.frames * 2));
        speech->push(converter.convert(block));
    }
    speech->endInput();
    const VoiceRecognition result = outcome(speech);
    ASSERT_TRUE(result.text) << result.failure.toStdString();
    EXPECT_GE(wordsHeard(*result.text), 7) << result.text->toStdString();
    EXPECT_FALSE(updates.isEmpty()) << "partial text while speaking";
}

TEST_F(RealRecognition, GermanIsNotAvailableOnTheDevice)
{
    try {
        VoiceSpeech::create(QStringLiteral("de_DE"), true);
        FAIL() << "German was recognised";
    } catch (const VoiceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Diese Sprache ist lokal nicht verfügbar."));
    }
}

TEST_F(RealRecognition, CapturedFromTheSoundServer)
{
    SoundServer server(env.path("pulse"));
    ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
    installAudioInputs(std::make_unique<QtAudioInputs>());
    const Spoken spoken = speak(env, sentence);

    const auto speech = VoiceSpeech::create(QStringLiteral("en_US"), true);
    std::optional<VoiceRecognition> result;
    speech->run({}, [&](const VoiceRecognition& done) { result = done; });
    // Health checks on the real clock.
    VoiceMicrophone microphone({}, [](double seconds, std::shared_ptr<VoiceWorkItem> item) {
        QTimer::singleShot(int(seconds * 1000), [item] { item->perform(); });
    });
    std::atomic<double> loudest = 0;
    std::atomic<int> levels = 0;
    microphone.start(speech, [&](double level) {
        ++levels;
        if (level > loudest)
            loudest = level;
    });
    ASSERT_TRUE(microphone.attached());
    // The speech is played once the microphone hears the room.
    ASSERT_TRUE(waitUntil([&] { return levels > 2; }, 20)) << "nothing captured";

    std::atomic<bool> played = false;
    std::thread player([&] {
        SubprocessOptions options;
        options.program = QStringLiteral("/usr/bin/paplay");
        options.arguments = { "--device=room", spoken.file };
        EXPECT_TRUE(Subprocess::run(options).succeeded()) << "paplay failed";
        played = true;
    });
    const bool ended = waitUntil([&] { return played.load(); }, 60);
    player.join();
    ASSERT_TRUE(ended);
    // The tail of the speech is still on its way through the server: another
    // second and a half of captured audio brings it in (36 blocks of 2048 frames
    // are that much at rates up to 48 kHz).
    const int before = levels;
    ASSERT_TRUE(waitUntil([&] { return levels >= before + 36; }, 20));
    microphone.release();
    speech->endInput();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30));
    ASSERT_TRUE(result->text) << result->failure.toStdString();
    EXPECT_GT(loudest.load(), 0.1) << "the level follows the speech";
    // Where the blocks fall in the speech varies from run to run, and with it
    // where the recogniser hears the pauses. The recogniser's own accuracy is
    // held by the test of the file; here it is enough that the speech came
    // through the server as speech: four of the ten words.
    EXPECT_GE(wordsHeard(*result->text), 4) << result->text->toStdString();
}

} // namespace
