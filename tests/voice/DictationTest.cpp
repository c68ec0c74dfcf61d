// One whole dictation on real parts: the dictation key grabbed on an X server of
// the test's own and pressed and released there by XTest, the microphone of a
// PulseAudio daemon of the test's own hearing speech of espeak-ng, PocketSphinx,
// and the recognised text in this program's own focused text field.
#include "SoundServer.h"
#include "VoiceTest.h"
#include "panel/Lifecycle.h"
#include "panel/PanelFixture.h"
#include "platform/real/PocketSphinxRecognizer.h"
#include "platform/real/QtAudioInputs.h"
#include "platform/real/X11HotKeys.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"
#include "tools/QuickTools.h"
#include "voice/VoiceController.h"
#include "voice/VoiceMicrophone.h"
#include "voice/VoicePrefs.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString sentence = QStringLiteral("we are going to the store to buy some food");

int wordsHeard(const QString& text)
{
    const QStringList heard = text.toLower().split(u' ', Qt::SkipEmptyParts);
    int found = 0;
    for (const QString& word : sentence.split(u' '))
        found += heard.contains(word.toLower()) ? 1 : 0;
    return found;
}

class RealDictation : public PanelTest {
protected:
    void SetUp() override
    {
        if (!x11.start(true))
            GTEST_FAIL() << x11.problem().toStdString();
        auto real = std::make_unique<X11HotKeys>();
        ASSERT_TRUE(real->connected());
        installHotKeys(std::move(real));
        // The application's dispatch: DVVO events to the handler dictation registered.
        hotKeys().installHandler([this](const HotKeyEvent* event) {
            if (!event || !event->hotKey)
                return hotkey::eventNotHandledErr;
            if (const Lifecycle::HotKeyHandler* handler = Lifecycle::hotKeyHandler(event->hotKey->signature))
                (*handler)(m(), event->hotKey->id, event->kind == hotkey::pressed);
            return hotkey::noErr;
        });
        ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
        installAudioInputs(std::make_unique<QtAudioInputs>());
        installSpeechRecognizer(std::make_unique<PocketSphinxRecognizer>());
        // Capture's health checks and the session's limits on the real clock.
        setClock(nullptr);

        TestRegistry::activate(TestRegistry::plugin("voice", { "voice" }));
        VoicePrefs::voiceLanguage.set("en_US");
        VoicePrefs::voiceProcessing.set("Original");
        shell.visible = shell.isActive = true;
        v().configure(true);

        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }, 5));
    }
    void TearDown() override
    {
        v().configure(false);
        setClock(&env.clock());
    }
    VoiceController& v() { return *m().features->voice; }

    X11Session x11;
    SoundServer server { env.path("pulse") };
    QWidget window;
    QLineEdit* field = nullptr;
};

TEST_F(RealDictation, HoldingAltVTypesWhatWasSaid)
{
    const QString wav = env.path("spoken.wav");
    SubprocessOptions speak;
    speak.program = QStringLiteral("/usr/bin/espeak-ng");
    speak.arguments = { "-v", "en-us+klatt", "-s", "140", "-w", wav, sentence };
    ASSERT_TRUE(Subprocess::run(speak).succeeded()) << "espeak-ng failed";

    XTestClient keyboard;
    keyboard.key(XK_Alt_L, true);
    keyboard.key(XK_v, true);
    ASSERT_TRUE(waitUntil([&] { return v().live(); }, 30)) << "the key press started no recording";
    // The sentence is played once the capture delivers (a busy machine may take
    // seconds to open the input), so that none of it is played before.
    ASSERT_TRUE(waitUntil([&] { return v().mic && v().mic->capturedSeconds() > 0; }, 30))
        << "the capture delivers nothing";
    const double before = v().mic->capturedSeconds();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(v().phase(), "Original · Loslassen zum Beenden");
    EXPECT_TRUE(v().stream.has_value());
    EXPECT_TRUE(v().editor.has_value()) << "the focused field of this program receives the text";

    std::atomic<bool> played = false;
    std::thread player([&] {
        SubprocessOptions options;
        options.program = QStringLiteral("/usr/bin/paplay");
        options.arguments = { "--device=room", wav };
        EXPECT_TRUE(Subprocess::run(options).succeeded()) << "paplay failed";
        played = true;
    });
    const bool ended = waitUntil([&] { return played.load(); }, 60);
    player.join();
    ASSERT_TRUE(ended);
    // The tail of the speech is still on its way through the server: the key is
    // let go once the capture has delivered as much as was played since it
    // began, and a little more, or (a starved capture drops audio) 2.5 s more
    // than it had when the playing ended: it delivers in order, and the
    // server holds no more than that.
    const double playing = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto captured = [&] { return v().mic ? v().mic->capturedSeconds() - before : 0.0; };
    const double atEnd = captured();
    ASSERT_TRUE(waitUntil([&] { return captured() >= playing + 0.3 || captured() >= atEnd + 2.5; }, 30))
        << "the capture delivered " << captured() << " s, " << atEnd << " s of them when the playing ended";

    keyboard.key(XK_v, false);
    keyboard.key(XK_Alt_L, false);
    ASSERT_TRUE(waitUntil([&] { return !v().activeID; }, 30)) << "the release did not end the session";
    EXPECT_TRUE(shell.toasts.isEmpty()) << shell.toastLines().join(" | ").toStdString();
    EXPECT_FALSE(v().pending) << "the text was not kept back";
    EXPECT_GE(wordsHeard(field->text()), 4) << field->text().toStdString();
}

} // namespace
