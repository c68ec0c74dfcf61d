// The dictation controller on the sim platform and the manual clock: its hot
// keys and their rules, the gates of a session, its phases and limits, and where
// a finished dictation goes. Sessions run through the real capture and
// recognition code, fed by the sim audio input and the sim recogniser.
#include "VoiceTest.h"
#include "agents/ConversationBook.h"
#include "base/Defaults.h"
#include "dock/DockGlassFace.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/PanelFixture.h"
#include "panel/views/Panel.h"
#include "platform/Screens.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimAudioInputs.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimKeyboards.h"
#include "platform/sim/SimSpeechRecognizer.h"
#include "platform/sim/SimWorkspace.h"
#include "tools/KeyboardCleaner.h"
#include "tools/QuickTools.h"
#include "voice/VoiceCapsule.h"
#include "voice/VoiceController.h"
#include "voice/VoiceDrafts.h"
#include "voice/VoicePrefs.h"
#include "voice/VoiceSpeech.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The simulated editor's process id. SetUp makes it the front application, so it is the one whose
// profile, focused field and trust decide where a dictation goes.
constexpr qint32 editorPid = 4242;
// With voiceControl off the keys use the first two sets, with it on the last two. The improve key
// differs from the dictate key by Shift alone.
constexpr quint32 option = hotkey::optionKey;
constexpr quint32 optionShift = hotkey::optionKey | hotkey::shiftKey;
constexpr quint32 controlOption = hotkey::controlKey | hotkey::optionKey;
constexpr quint32 controlOptionShift = hotkey::controlKey | hotkey::optionKey | hotkey::shiftKey;

// One loud capture buffer: 2048 mono frames at 48 kHz, about 43 ms. The recogniser is scripted, so
// the samples matter only for the level that the dock's wave shows.
AudioBuffer speechBlock()
{
    AudioBuffer buffer;
    buffer.format = AudioFormat { 48000, 1, AudioFormat::Sample::float32, true };
    buffer.frames = 2048;
    // The byte array gets its full size first, because the loop below writes floats straight into
    // its storage and does not grow it.
    buffer.data = QByteArray(2048 * int(sizeof(float)), '\0');
    auto* samples = reinterpret_cast<float*>(buffer.data.data());
    // A square wave of half amplitude: eight samples up, eight down, so a period of 16 samples, or
    // 3 kHz at 48000 samples a second.
    for (int i = 0; i < 2048; ++i)
        samples[i] = (i % 16 < 8) ? 0.5f : -0.5f;
    return buffer;
}

// Fixture with the voice plugin on, a trusted front application and a configured controller. A
// test drives the controller through the sim hot keys or begin(), feeds audio by hand, and moves
// the limits with env.clock(), while the model's load and the recogniser's results arrive through
// the event loop.
class Voice : public PanelTest {
protected:
    // Everything a session's gates ask for is put in place before configure(true), so that a key
    // press works from the first line of a test.
    void SetUp() override
    {
        TestRegistry::activate(TestRegistry::plugin("voice", { "voice" }));
        VoicePrefs::voiceLanguage.set(QStringLiteral("en_US"));
        simWorkspace().addApp(RunningApp { editorPid, "Editor", "editor.desktop", "", false, false, true });
        simWorkspace().activate(editorPid);
        simAccessibility().setTrusted(true);
        // The application's dispatch of DVVO events (its own tests hold it).
        simHotKeys().installHandler([this](const HotKeyEvent* event) {
            // Events with no hot key or with another signature are dropped here. The rest become a
            // key id and a pressed or released flag, which is all that key() gets.
            if (event && event->hotKey && event->hotKey->signature == VoiceController::signature)
                v().key(event->hotKey->id, event->kind == hotkey::pressed);
            return hotkey::noErr;
        });
        // Last, so that the keys are registered when the handler that serves them is already
        // installed.
        v().configure(true);
    }
    // Switching off ends a running session and frees the keys, which is why tests such as KeyRules
    // and TheGates may return with a session still active.
    void TearDown() override { v().configure(false); }

    // The controller is the one owned by the panel model's features, so what it delivers can be
    // read back from the same m().
    VoiceController& v() { return *m().features->voice; }
    QList<SimHotKeys::Registration> dvvo() const
    {
        // Filtering by signature keeps the hot keys of other features out of the expectations.
        QList<SimHotKeys::Registration> list;
        for (const auto& registration : simHotKeys().registered())
            if (registration.id.signature == VoiceController::signature)
                list << registration;
        return list;
    }
    QList<quint32> ids() const
    {
        QList<quint32> list;
        for (const auto& registration : dvvo())
            list << registration.id.id;
        // Sorted, so that tests compare which ids are registered and not the order in which that
        // happened.
        std::sort(list.begin(), list.end());
        return list;
    }
    // Runs the event loop until the session records (the model loaded).
    bool recording()
    {
        // A session has an activeID as soon as it begins but is live only later, after the
        // asynchronous load. False means the wait ran out.
        return waitUntil([this] { return v().live(); }, 20);
    }
    // What the next session's recogniser hears: one result per buffer, and at the end.
    static void script(const QList<QList<SpeechResult>>& perBuffer, const QList<SpeechResult>& atFinish)
    {
        simSpeechRecognizer().script(perBuffer, atFinish);
    }
    // Plays one buffer of the capture per scripted result.
    void speak(const QList<QList<SpeechResult>>& perBuffer)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so the test runs on after
        // it.
        ASSERT_FALSE(simAudioInputs().inputs().isEmpty());
        // The newest input is the running session's, so recording() must have succeeded before
        // this is called.
        SimAudioInput* input = simAudioInputs().inputs().last();
        // Only the length of perBuffer counts here. The results themselves must have been given to
        // script() before the session started.
        for (qsizetype i = 0; i < perBuffer.size(); ++i)
            input->deliver(speechBlock());
        // Delivering a buffer does not feed the recogniser at once, so a caller that went straight
        // on to finish() could overtake its own audio.
        ASSERT_TRUE(waitUntil([&] { return simSpeechRecognizer().fed() >= int(perBuffer.size()); }, 20));
    }
    // Waits until the session is over.
    bool idle()
    {
        // activeID outlives the recording: it stays set while the text is finalised and is cleared
        // by delivery, cancel or a limit. True therefore says nothing about success.
        return waitUntil([this] { return !v().activeID; }, 20);
    }
};

TEST_F(Voice, ConfigureRegistersTheThreeKeysOnceWithTheirModifiers)
{
    // The keys are listed by ascending id, since the registrations are sorted before they are
    // compared. Ids 1, 2 and 3 stand for dictate, improve and agent.
    struct Case {
        bool control;
        QList<std::tuple<quint32, quint32, quint32>> keys; // id, key code, modifiers
        QStringList shortcuts;
    };
    const QList<Case> cases {
        { false, { { 1, 9, option }, { 2, 9, optionShift }, { 3, 0, option } }, { "⌥ V", "⌥ ⇧ V", "⌥ A" } },
        { true, { { 1, 9, controlOption }, { 2, 9, controlOptionShift }, { 3, 0, controlOption } },
            { "⌃ ⌥ V", "⌃ ⌥ ⇧ V", "⌃ ⌥ A" } },
    };
    // SetUp left the controller on. It has to be off before the preference changes, so that each
    // case registers from nothing under its own modifiers.
    v().configure(false);
    for (const Case& c : cases) {
        VoicePrefs::voiceControl.set(c.control);
        v().configure(true);
        // The second call must change nothing. If it registered again, the list below would hold
        // six entries instead of three.
        v().configure(true);
        QList<std::tuple<quint32, quint32, quint32>> got;
        for (const auto& registration : dvvo())
            got.append({ registration.id.id, registration.keyCode, registration.modifiers });
        // Tuples compare by their first element, so this orders by id.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.keys) << "voiceControl " << c.control;
        EXPECT_EQ((QStringList { v().shortcut(VoiceMode::dictate), v().shortcut(VoiceMode::improve),
                      v().shortcut(VoiceMode::agent) }),
            c.shortcuts);
        // Switching off must free every key, or the next case would find the old combinations
        // beside its own.
        v().configure(false);
        EXPECT_TRUE(dvvo().isEmpty());
    }
    EXPECT_TRUE(shell.toasts.isEmpty());
}

TEST_F(Voice, ATakenCombinationGivesOneToastAndBelegt)
{
    v().configure(false);
    // The combination is taken while the keys are off, because registration is tried in
    // configure(true) and its result is what the test is about.
    simHotKeys().setTaken(9, optionShift);
    v().configure(true);
    // One refused key does not undo the others: id 2 is missing, while 1 and 3 work as usual.
    EXPECT_EQ(ids(), (QList<quint32> { 1, 3 }));
    EXPECT_EQ(shell.toastLines(), QStringList { "toast Voice: Kürzel belegt. Unter /voice kannst du wechseln." });
    EXPECT_EQ(v().shortcut(VoiceMode::improve), "Belegt");
    EXPECT_EQ(v().shortcut(VoiceMode::dictate), "⌥ V");
    v().configure(false);
    EXPECT_EQ(v().shortcut(VoiceMode::improve), "⌥ ⇧ V") << "off, the combination is shown all the same";
}

TEST_F(Voice, KeyRules)
{
    // A controller that was never switched on ignores its keys.
    VoiceController fresh;
    // Neither configure() nor a session came before, so press, release and cancel must all leave
    // the controller idle.
    fresh.key(1, true);
    fresh.key(1, false);
    fresh.cancel();
    EXPECT_FALSE(fresh.activeID);
    EXPECT_FALSE(fresh.live());

    // press() reports whether a registered combination matched. The session starts inside this
    // call, with no event loop in between.
    ASSERT_TRUE(simHotKeys().press(9, option));
    ASSERT_TRUE(v().activeID);
    // held remembers the id of the key that started the session, so that only the release of this
    // key ends it.
    EXPECT_EQ(v().held, 1u);
    EXPECT_EQ(v().phase(), "Voice wird vorbereitet …");
    EXPECT_EQ(ids(), (QList<quint32> { 1, 2, 3, 90, 91, 92 })) << "Escape keys while a session runs";
    // A copy of the id shows below that the same session goes on, and not merely that some session
    // is active.
    const QUuid session = *v().activeID;
    ASSERT_TRUE(recording());

    // A second dictation key does nothing, nor does its release.
    simHotKeys().press(9, optionShift);
    // This release carries id 2 while held is 1, so the recording must continue.
    simHotKeys().release(9, optionShift);
    EXPECT_EQ(v().activeID, session);
    EXPECT_TRUE(v().live());

    // Escape with Option held cancels; its release does nothing.
    ASSERT_TRUE(simHotKeys().press(53, option));
    // Cancelling is immediate: session, phase and Escape keys are checked without a wait.
    EXPECT_FALSE(v().activeID);
    EXPECT_FALSE(v().live());
    EXPECT_EQ(v().phase(), "");
    // The Escape keys are registered only for the length of a session. Outside it, Escape belongs
    // to whichever program is in front.
    EXPECT_EQ(ids(), (QList<quint32> { 1, 2, 3 }));
    EXPECT_FALSE(simHotKeys().release(53, option)) << "the Escape keys are gone";
    EXPECT_TRUE(shell.toasts.isEmpty());

    // With Control-Option, the session also registers ids 93 and 94.
    v().configure(false);
    VoicePrefs::voiceControl.set(true);
    v().configure(true);
    // This session is left running on purpose of the check above it being about registration only;
    // TearDown ends it.
    ASSERT_TRUE(simHotKeys().press(9, controlOption));
    EXPECT_EQ(ids(), (QList<quint32> { 1, 2, 3, 90, 91, 92, 93, 94 }));
}

TEST_F(Voice, TheGates)
{
    // set closes exactly one gate and unset opens it again, so each refusal has a single cause.
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void()> unset;
    };
    const QList<Case> cases {
        { "voice inactive", [] { TestRegistry::deactivate("voice"); },
            [] { TestRegistry::activate(TestRegistry::plugin("voice", { "voice" })); } },
        { "screens asleep", [this] { m().screenAsleep = true; }, [this] { m().screenAsleep = false; } },
        { "secure input", [] { simKeyboards().setSecureInput(true); }, [] { simKeyboards().setSecureInput(false); } },
        { "cleaner panel",
            [this] {
                // The gate depends on the cleaner's panel: unset takes away the panel alone and
                // leaves the cleaner in place.
                m().features->cleaner = makeOwned<KeyboardCleaner>();
                m().features->cleaner->panel = std::make_unique<Panel>(QRect(0, 0, 10, 10), true);
            },
            [this] { m().features->cleaner->panel.reset(); } },
        { "controller off", [this] { v().configure(false); }, [this] { v().configure(true); } },
    };
    for (const Case& c : cases) {
        c.set();
        // Both ways in are tried, the direct call and the key. With the controller off no key is
        // registered, so there the direct call is what tests the gate.
        v().begin(VoiceMode::dictate, 1, std::nullopt);
        simHotKeys().press(9, option);
        EXPECT_FALSE(v().activeID) << c.name;
        EXPECT_EQ(v().phase(), "") << c.name;
        // A gate left closed would make every later case pass for the wrong reason.
        c.unset();
    }
    EXPECT_TRUE(shell.toasts.isEmpty());
    // The counter-check: with all gates restored the same kind of call starts a session, so the
    // refusals above came from the gates.
    v().begin(VoiceMode::dictate, std::nullopt, std::nullopt);
    EXPECT_TRUE(v().activeID) << "every gate open";
}

TEST_F(Voice, PhasesOfTheRecording)
{
    // processing and mode are what the session is asked for, effective is the mode it runs in. An
    // empty hold means that it was started by a click and ends by one.
    struct Case {
        const char* processing;
        VoiceMode mode;
        std::optional<quint32> hold;
        QString phase;
        VoiceMode effective;
        bool capsule;
    };
    // The phase follows the mode more than the preference. Smart turns dictate into improve,
    // improve reads Smart even under Original, and agent reads Clean even under Smart. Only the
    // sessions without a held key get a capsule.
    const QList<Case> cases {
        { "Clean", VoiceMode::dictate, 1, "Clean · Loslassen zum Beenden", VoiceMode::dictate, false },
        { "Clean", VoiceMode::agent, std::nullopt, "Clean · Chat · Zum Beenden klicken", VoiceMode::agent, true },
        { "Smart", VoiceMode::dictate, 1, "Smart · Loslassen zum Beenden", VoiceMode::improve, false },
        { "Smart", VoiceMode::agent, 3, "Clean · Chat · Loslassen zum Beenden", VoiceMode::agent, false },
        { "Original", VoiceMode::improve, std::nullopt, "Smart · Zum Beenden klicken", VoiceMode::improve, true },
        { "Original", VoiceMode::preview, std::nullopt, "Original · Zum Beenden klicken", VoiceMode::preview, true },
    };
    for (const Case& c : cases) {
        VoicePrefs::voiceProcessing.set(c.processing);
        v().begin(c.mode, c.hold, std::nullopt);
        // The expected phrases belong to a live recording. Until then the phase is the preparing
        // text.
        ASSERT_TRUE(recording()) << c.phase.toStdString();
        EXPECT_EQ(v().phase(), c.phase);
        EXPECT_EQ(v().mode, c.effective) << c.phase.toStdString();
        EXPECT_EQ(bool(v().hud), c.capsule) << c.phase.toStdString();
        // The level list has its full length of 15 before any audio has been delivered.
        EXPECT_EQ(v().levels().size(), 15);
        // A session that still ran would keep the next case from starting.
        v().cancel();
    }
}

TEST_F(Voice, ProfilesOfTheFrontApplication)
{
    // stored is the raw value under the application's id, as it may be found in the defaults.
    struct Case {
        QJsonValue stored;
        VoiceMode mode;
    };
    // 4 selects preview and 3 agent, while 0 keeps dictate. A number out of range such as 5, or a
    // string even with a valid digit in it, falls back to dictate.
    const QList<Case> cases {
        { QJsonValue(4), VoiceMode::preview },
        { QJsonValue(3), VoiceMode::agent },
        { QJsonValue(0), VoiceMode::dictate },
        { QJsonValue(5), VoiceMode::dictate },
        { QJsonValue("4"), VoiceMode::dictate },
    };
    for (const Case& c : cases) {
        Defaults::standard().setDictionary("voiceApps", QJsonObject { { "editor.desktop", c.stored } });
        v().begin(VoiceMode::dictate, 1, std::nullopt);
        // The mode is settled inside begin(), so there is no need to wait for the model.
        EXPECT_EQ(v().mode, c.mode) << c.stored.toVariant().toString().toStdString();
        EXPECT_EQ(v().bundle, "editor.desktop");
        v().cancel();
    }
    // The string "4" of the last case is still stored at this point, and profiles() reads the
    // defaults afresh.
    EXPECT_TRUE(VoiceController::profiles().isEmpty()) << "a value that is no whole number gives no profiles";
}

TEST_F(Voice, AReleaseBeforeTheModelIsReadyEndsQuietly)
{
    // The release has to follow with no event loop in between, or the load could finish and the
    // case would be an ordinary short dictation.
    simHotKeys().press(9, option);
    ASSERT_TRUE(v().activeID);
    // No event has run: the model's load has not come back yet.
    simHotKeys().release(9, option);
    EXPECT_FALSE(v().activeID);
    // The load comes back late and starts nothing.
    QCoreApplication::processEvents();
    // A condition that is never true turns waitUntil into a plain run of the event loop, which
    // gives the late load time to arrive.
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(simAudioInputs().inputs().isEmpty()) << "no microphone";
    EXPECT_FALSE(v().live());
    EXPECT_TRUE(shell.toasts.isEmpty());
}

TEST_F(Voice, TimeLimits)
{
    // Preparing for 20 s: the model's load never got back in time.
    simHotKeys().press(9, option);
    // Only the manual clock moves here. The event loop does not run, so the session cannot leave
    // the preparing phase.
    env.clock().advance(19.9);
    EXPECT_TRUE(v().activeID);
    // 19.9 and 0.1 make exactly 20: the limit strikes when it is reached, not after it.
    env.clock().advance(0.1);
    EXPECT_FALSE(v().activeID);
    EXPECT_EQ(shell.infos(), QStringList { "Zeitlimit erreicht. Bitte /voice öffnen." });
    // Cleared so that each part of the test counts its own toasts.
    shell.toasts.clear();
    waitUntil([] { return false; }, 0.3);
    EXPECT_TRUE(simAudioInputs().inputs().isEmpty()) << "the late model starts no microphone";

    // Recording for 120 s finishes on its own and delivers; the release then does nothing.
    VoicePrefs::voiceProcessing.set("Original");
    // The buffer gives the unfinished " hello" and the end gives " hello world". The final result
    // replaces the first, and its leading space is gone from the kept text.
    script({ { { " hello", false } } }, { { " hello world", true } });
    simHotKeys().press(9, option);
    ASSERT_TRUE(recording());
    speak({ { { " hello", false } } });
    // The limit finishes the recording instead of cancelling it. The final result needs the event
    // loop, so the finalising phase can still be seen in the next lines.
    env.clock().advance(120);
    EXPECT_FALSE(v().live());
    EXPECT_EQ(v().phase(), "Text wird fertiggestellt …");
    // With held cleared, the release of the key further down matches nothing and cannot end or
    // restart anything.
    EXPECT_FALSE(v().held);
    ASSERT_TRUE(idle());
    EXPECT_EQ(v().pending, "hello world") << "no field: the text is kept";
    simHotKeys().release(9, option);
    EXPECT_FALSE(v().activeID);
    shell.toasts.clear();

    // Finalising for 12 s: the recogniser's last result does not come in time.
    script({}, { { " late", true } });
    simHotKeys().press(9, option);
    ASSERT_TRUE(recording());
    // The recogniser is held before the key is released, so that the session stays in its
    // finalising phase until the clock ends it.
    simSpeechRecognizer().hold(true);
    simAudioInputs().inputs().last()->deliver(speechBlock());
    simHotKeys().release(9, option);
    // These 12 s count from the release, not from the start of the session.
    env.clock().advance(12);
    EXPECT_FALSE(v().activeID);
    EXPECT_EQ(shell.infos(), QStringList { "Zeitlimit erreicht. Bitte /voice öffnen." });
    // Letting the recogniser go now brings " late" after its session has ended.
    simSpeechRecognizer().hold(false);
    waitUntil([] { return false; }, 0.3);
    EXPECT_EQ(shell.toasts.size(), 1) << "the late text is dropped";
    // The kept text is still that of the previous part, so a session that ran out of time does not
    // replace it either.
    EXPECT_EQ(v().pending, "hello world");
}

TEST_F(Voice, AStaleLimitChangesNothing)
{
    // Worked times: the first session starts at 0 with its limit at 20 and is cancelled at 5. The
    // second starts at 10 with its limit at 30.
    simHotKeys().press(9, option);
    env.clock().advance(5);
    simHotKeys().press(53, 0);
    env.clock().advance(5);
    simHotKeys().press(9, option);
    const QUuid second = *v().activeID;
    // The clock reads 21 here. The first session's limit would have struck at 20, but it must not
    // touch a session with another id.
    env.clock().advance(11); // past the first session's limit
    EXPECT_EQ(v().activeID, second);
    EXPECT_TRUE(shell.toasts.isEmpty());
    // 21 and 9 make 30, the second session's own limit, which still works.
    env.clock().advance(9);
    EXPECT_FALSE(v().activeID);
}

TEST_F(Voice, Delivery)
{
    VoicePrefs::voiceProcessing.set("Original");
    // One whole dictation, whatever starts it. The toasts are cleared first, so the checks after a
    // call see only what that dictation caused.
    auto dictate = [this](std::function<void()> start, const QString& heard) {
        shell.toasts.clear();
        // The unfinished " x" must not turn up in any result below. Only the final text is
        // delivered.
        script({ { { " x", false } } }, { { heard, true } });
        start();
        ASSERT_TRUE(recording());
        speak({ { { " x", false } } });
        // finish() ends held and clicked sessions alike, so the helper needs no release of the
        // key.
        v().finish();
        ASSERT_TRUE(idle());
    };

    // Nothing heard.
    dictate([] { simHotKeys().press(9, option); }, "");
    EXPECT_EQ(shell.infos(), QStringList { "Keine Sprache erkannt." });
    EXPECT_FALSE(v().pending);

    // Dictate mode without a field: kept, with the toast of the permission.
    dictate([] { simHotKeys().press(9, option); }, " erste Worte");
    EXPECT_EQ(v().pending, "erste Worte");
    EXPECT_EQ(
        shell.infos(), QStringList { "Kein sicherer Einfügepunkt. Dein letztes Diktat findest du unter /voice." });
    // The target is missing as before, but without the permission the toast names that as the
    // thing to change.
    simAccessibility().setTrusted(false);
    dictate([] { simHotKeys().press(9, option); }, " zweite Worte");
    EXPECT_EQ(v().pending, "zweite Worte") << "a newer dictation replaces the kept one";
    EXPECT_EQ(shell.infos(), QStringList { "Bedienungshilfen für Delvane erlauben. Dein Diktat liegt unter /voice." });
    simAccessibility().setTrusted(true);

    // Dictate mode into the focused field of the front application.
    const AXElement field = simAccessibility().addTextField(editorPid, AX::textFieldRole, "Hallo ", AXRange { 6, 0 });
    // The caret stands at 6, after the space of "Hallo ". The heard " Welt" loses its own leading
    // space, so a single one remains.
    dictate([] { simHotKeys().press(9, option); }, " Welt");
    EXPECT_EQ(std::get<QString>(simAccessibility().attribute(field, AX::value)), "Hallo Welt");
    EXPECT_TRUE(shell.toasts.isEmpty());
    // A dictation that reached a field leaves the older kept text alone.
    EXPECT_EQ(v().pending, "zweite Worte");

    // Agent mode without a conversation: the preview with the choice.
    dictate([this] { v().begin(VoiceMode::agent, std::nullopt, std::nullopt); }, " an den Chat");
    EXPECT_EQ(m().route(), "Eingabe");
    EXPECT_EQ(m().prompt(), "Voice · Entwurf");
    EXPECT_EQ(m().detail(), "Wähle unter „Zum Chat“ ein Profil oder einen Agenten.");
    EXPECT_EQ(m().draft(), "an den Chat");
    EXPECT_GE(shell.count("show"), 1);

    // Agent mode for the selected conversation: its draft grows; while a reply
    // runs, the preview instead; a terminal conversation only with "quarn" on.
    Conversation& chat = m().conversations->start("Chat", "codex");
    chat.draft = "Bitte";
    const QUuid id = chat.id;
    // The id names the target conversation. "Bitte" and "prüfen" are joined with one space, by the
    // rule that VoiceJoin tests.
    dictate([this, id] { v().begin(VoiceMode::agent, std::nullopt, id); }, " prüfen");
    EXPECT_EQ(m().conversations->draft(), "Bitte prüfen");
    // A run marks the conversation as busy with a reply. Its draft must stay as it is, and the
    // text goes to the panel's preview.
    m().conversations->current()->run = QUuid::createUuid();
    dictate([this, id] { v().begin(VoiceMode::agent, std::nullopt, id); }, " noch mehr");
    EXPECT_EQ(m().conversations->draft(), "Bitte prüfen");
    EXPECT_EQ(m().draft(), "noch mehr");
    // The run is cleared so that the agent id alone decides the next two dictations.
    m().conversations->current()->run.reset();
    m().conversations->current()->agentID = "pane:1";
    dictate([this, id] { v().begin(VoiceMode::agent, std::nullopt, id); }, " Terminal");
    EXPECT_EQ(m().draft(), "Terminal");
    TestRegistry::activate(TestRegistry::plugin("quarn", {}));
    // The same call as before the plugin was activated, now with the draft as its destination.
    dictate([this, id] { v().begin(VoiceMode::agent, std::nullopt, id); }, " Terminal");
    EXPECT_EQ(m().conversations->draft(), "Bitte prüfen Terminal");

    // Improve: a fresh conversation whose draft is the rewrite instruction.
    const qsizetype before = m().conversations->list.size();
    // No conversation is passed, yet one is created and becomes the current one, which is why
    // draft() below reads the new draft.
    dictate([this] { v().begin(VoiceMode::improve, std::nullopt, std::nullopt); }, " ähm neu");
    EXPECT_EQ(m().conversations->list.size(), before + 1);
    EXPECT_TRUE(m().conversations->draft().startsWith(VoiceDrafts::rewriteInstruction));
    EXPECT_TRUE(m().conversations->draft().endsWith("neu"));
}

TEST_F(Voice, RecordingThatEndsByItselfIsInterrupted)
{
    simHotKeys().press(9, option);
    ASSERT_TRUE(recording());
    // The input ends beneath the controller, with neither a release nor finish(). That must count
    // as an interruption and not as an empty dictation.
    v().speech->endInput();
    ASSERT_TRUE(idle());
    EXPECT_EQ(shell.infos(), QStringList { "Die Aufnahme wurde unterbrochen." });
}

// A held dictation shows no capsule: every strip of the own dock shows the
// level as a wave in its search glyph's place, an auto-hidden strip comes and
// stays while it records, and the end puts the glyph back and lets the strip go.
TEST_F(Voice, ADictationWithoutCapsuleShowsItsWaveInTheDockStrips)
{
    // Set before start(), so that the strips begin hidden and their appearance can be put down to
    // the dictation.
    DockPrefs::shelfHide.set(true);
    ShelfController shelf;
    // The controller reaches the dock through the shell, so the local shelf has to be made known
    // there.
    shell.dock = &shelf;
    shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });
    ASSERT_FALSE(shelf.strips.isEmpty());
    ShelfStrip& strip = *shelf.strips.first();
    ASSERT_TRUE(strip.searchGlyph && strip.searchPlate);
    ASSERT_FALSE(strip.panel->isVisible());
    // Measured in the plate's coordinates before the glyph is hidden. The wave is a child of the
    // same plate, so its geometry can be compared directly.
    const QRect glyph(strip.searchGlyph->mapTo(strip.searchPlate.data(), QPoint(0, 0)), strip.searchGlyph->size());

    simHotKeys().press(9, option);
    ASSERT_TRUE(recording());
    ASSERT_FALSE(v().hud);
    SimAudioInput* input = simAudioInputs().inputs().last();
    env.clock().advance(0.06);
    input->deliver(speechBlock());
    ASSERT_TRUE(waitUntil([&] { return bool(strip.voiceWave); }, 20));
    const auto* wave = qobject_cast<DockVoiceWave*>(strip.voiceWave.data());
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->parentWidget(), static_cast<QWidget*>(strip.searchPlate.data()));
    EXPECT_EQ(wave->geometry(), glyph);
    EXPECT_TRUE(strip.searchGlyph->isHidden());
    EXPECT_EQ(wave->amplitude, 1) << "a loud block fills the middle bar";
    EXPECT_TRUE(strip.panel->isVisible());
    // It stays past the leave delay, and the next pulse goes to the same wave.
    env.clock().advance(1);
    EXPECT_TRUE(strip.panel->isVisible());
    input->deliver(speechBlock());
    // On a new level the wave moves the old amplitude into previous. A value of 1 there proves
    // that the second block has arrived at this wave.
    ASSERT_TRUE(waitUntil([&] { return wave->previous == 1; }, 20));
    EXPECT_EQ(strip.voiceWave.data(), wave);
    // Saving an image does not create missing directories.
    QDir().mkpath(QStringLiteral(DELVANE_BUILD_DIR "/screenshots"));
    EXPECT_TRUE(strip.searchPlate->grab().save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/Voice.DockWave.png")));

    simHotKeys().release(9, option);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(strip.voiceWave);
    EXPECT_FALSE(strip.searchGlyph->isHidden());
    // The strip hides after a delay on the manual clock, so time has to pass before the check.
    env.clock().advance(1);
    EXPECT_FALSE(strip.panel->isVisible()) << "the auto-hiding strip slides away again";

    // A capsule stands above the own dock.
    v().begin(VoiceMode::agent, std::nullopt, std::nullopt);
    ASSERT_TRUE(recording());
    ASSERT_TRUE(v().hud);
    // The pointer may be on no screen. A fixed area then stands in, so that the frame can still be
    // computed.
    const QRectF visible = screens().underPointer() ? screens().underPointer()->visibleFrame : QRectF(0, 0, 1280, 800);
    // Both sides are converted before bottom() is taken, because QRect::bottom() is one less than
    // top plus height while QRectF's is not.
    EXPECT_EQ(QRectF(v().hud->geometry()).bottom(), QRectF(VoiceController::capsuleFrame(visible, true)).bottom());
    v().cancel();
    shelf.stop();
    // The shelf is a local object and is gone before TearDown runs, so the shell must not keep a
    // pointer to it.
    shell.dock = nullptr;
}

TEST_F(Voice, SwitchingOffDropsThePendingTextButTheModifierSwitchKeepsIt)
{
    // Set directly, since this test is about how long the kept text lives and not how it arises.
    v().pending = QStringLiteral("kept");
    simHotKeys().press(9, option);
    ASSERT_TRUE(recording());
    // The page's modifier switch: new keys, same session, same pending text.
    VoicePrefs::voiceControl.set(true);
    // rebind() changes the registrations alone. Going through configure(false) and configure(true)
    // would end the session and drop the kept text.
    v().rebind(true);
    EXPECT_TRUE(v().live());
    EXPECT_EQ(v().pending, "kept");
    EXPECT_EQ(v().shortcut(VoiceMode::dictate), "⌃ ⌥ V");
    EXPECT_TRUE(simHotKeys().press(9, controlOption)) << "the new combination is registered";
    EXPECT_FALSE(simHotKeys().press(9, option)) << "the old combination is free again";

    // Switching off is the full stop: session, kept text and keys all go in one call.
    v().configure(false);
    EXPECT_FALSE(v().activeID);
    EXPECT_FALSE(v().pending);
    EXPECT_TRUE(dvvo().isEmpty());
}

TEST(VoiceJoin, Spaces)
{
    struct Case {
        QString draft, text, joined;
    };
    // One space is added unless the draft is empty or already ends in a space, a line break or a
    // tab. The rule looks only at the draft, so an empty text still leaves "Ende ".
    for (const Case& c : QList<Case> { { "", "Text", "Text" }, { "Schon da", "neuer Text", "Schon da neuer Text" },
             { "Hallo ", "Welt", "Hallo Welt" }, { "Zeile\n", "zwei", "Zeile\nzwei" }, { "a\t", "b", "a\tb" },
             { "Ende", "", "Ende " } })
        EXPECT_EQ(VoiceController::join(c.draft, c.text), c.joined);
}

} // namespace
