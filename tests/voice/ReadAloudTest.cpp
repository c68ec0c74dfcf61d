// Read-aloud: with a synthesizer of the test's own on PATH (what it is given on
// its input and command line, and that a second click stops it at once), and
// once with the real espeak-ng playing into a PulseAudio daemon of the test's own.
#include "SoundServer.h"
#include "VoiceTest.h"
#include "base/Defaults.h"
#include "support/ScopedEnv.h"
#include "voice/VoiceController.h"
#include "voice/VoicePrefs.h"
#include "voice/VoiceSpeaker.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Puts a shell script named espeak-ng first on PATH and lets a real controller start it. The
// script leaves its arguments, its input and a line per start in files of the test folder, then
// sleeps in place of speaking, so a test can compare what was handed over and end it at will.
// Tests wait for a start before they read those files. The last test uses the installed
// synthesizer instead and watches the sound server's streams.
class ReadAloud : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString bin = env.path("bin");
        QDir().mkpath(bin);
        QFile script(bin + "/espeak-ng");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The start is noted after cat has seen the end of the input, so by then the text is
        // complete. Arguments and text are overwritten by each start, but starts grows and can be
        // counted. The exec makes sleep take over the shell's process, so stopping that process
        // leaves no child behind.
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "printf '%s\\n' \"$@\" > '%1/args'\n"
                                    "cat > '%1/text'\n"
                                    "echo started >> '%1/starts'\n"
                                    "exec sleep 60\n")
                         .arg(env.path("."))
                         .toUtf8());
        // Closed before it is run: the content must be on disk, and Linux refuses to execute a
        // file still open for writing.
        script.close();
        ::chmod(QFile::encodeName(script.fileName()).constData(), 0755);
        // The old PATH stays behind the new folder because the script itself needs cat and sleep.
        path.emplace("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
    }
    QString read(const QString& name)
    {
        QFile file(env.path(name));
        // A missing file reads as empty, so waiting may begin before the script has written
        // anything.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool started(int times)
    {
        return waitUntil([&] { return read("starts").count("started") >= times && read("text").size() > 0; }, 20);
    }
    // Members go in reverse order: the controller first, then PATH is restored, and the folder
    // goes last.
    TestEnv env;
    std::optional<ScopedEnv> path;
    VoiceController voice;
};

TEST_F(ReadAloud, TheFirstTwelveThousandCharactersOnItsInputAndASecondClickStops)
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QChar(u'a' + i % 26);
    // 11,999 letters and these four units make 12,003; a cut at 12,000 units would split the
    // emoji.
    text.replace(11999, 1, QStringLiteral("\U0001F44B\U0001F3FE")); // one character of four units
    voice.read(text);
    ASSERT_TRUE(started(1));
    ASSERT_TRUE(waitUntil([&] { return read("text").size() >= 12003; }, 20));
    EXPECT_EQ(read("text"), text.left(12003)) << "12,000 characters, the last one whole";
    EXPECT_EQ(read("args"), "-v\nde-DE\n--stdin\n") << "the text never on the command line";
    EXPECT_TRUE(voice.speaking());

    voice.read(QStringLiteral("anderes"));
    EXPECT_FALSE(voice.speaking()) << "a click while it speaks only stops it";
    EXPECT_EQ(read("starts").count("started"), 1);

    VoicePrefs::voiceLanguage.set("en_US");
    voice.read(QStringLiteral("again"));
    ASSERT_TRUE(started(2));
    EXPECT_EQ(read("args"), "-v\nen-US\n--stdin\n");
    voice.cancel();
    EXPECT_FALSE(voice.speaking()) << "a cancel silences read-aloud";
}

TEST_F(ReadAloud, NothingDuringADictationOrForAnEmptyText)
{
    voice.read(QString());
    // A set activeID is enough to count as a dictation, so no recording is needed.
    voice.activeID = QUuid::createUuid();
    voice.read(QStringLiteral("Text"));
    voice.activeID.reset();
    EXPECT_FALSE(voice.speaking());
    EXPECT_TRUE(read("starts").isEmpty());
}

TEST(ReadAloudHead, UserPerceivedCharacters)
{
    EXPECT_EQ(VoiceSpeaker::head(QStringLiteral("abc"), 2), "ab");
    EXPECT_EQ(VoiceSpeaker::head(QStringLiteral("abc"), 5), "abc");
    // The letter and its combining accent count as one, so a head of 1 keeps two units.
    EXPECT_EQ(VoiceSpeaker::head(QStringLiteral("e\u0301x"), 1), "e\u0301");
}

// The real synthesizer plays into the sound server: a stream of its own appears
// on the null output while it speaks.
TEST(RealReadAloud, PlaysIntoTheSoundServer)
{
    TestEnv env;
    // The server sets PULSE_SERVER, which the synthesizer and pactl inherit, so it has to come
    // before any reading.
    SoundServer server(env.path("pulse"));
    ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
    VoiceController voice;
    VoicePrefs::voiceLanguage.set("en_US");
    // Twenty repeats keep the voice speaking while the stream is looked for.
    voice.read(QStringLiteral("This is a long sentence that the synthesizer reads aloud for the test. ").repeated(20));
    ASSERT_TRUE(voice.speaking());
    auto streams = [] {
        SubprocessOptions options;
        options.program = QStringLiteral("/usr/bin/pactl");
        options.arguments = { "list", "short", "sink-inputs" };
        return QString::fromUtf8(Subprocess::run(options).output).trimmed();
    };
    EXPECT_TRUE(waitUntil([&] { return !streams().isEmpty(); }, 20)) << "no stream reached the sound server";
    EXPECT_TRUE(voice.speaking());
    // While it speaks, even an empty text acts as the stop.
    voice.read(QString());
    EXPECT_FALSE(voice.speaking());
    EXPECT_TRUE(waitUntil([&] { return streams().isEmpty(); }, 20)) << "the stream ends with the stop";
}

} // namespace
