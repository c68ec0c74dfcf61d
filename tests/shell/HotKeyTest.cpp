// The panel shortcut with its fallback, the one hot-key handler, and the real X11
// grabs toggling the panel.
#include "AppFixture.h"
#include "support/XTestClient.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"
#include "panel/Shortcut.h"
#include "panel/views/Panel.h"
#include "platform/real/X11HotKeys.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimStatusItem.h"
#include "support/X11Session.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
const QString allTaken = QStringLiteral("Tastenkürzel belegt · Menüleiste verwenden");
const QString takenError = QStringLiteral("Tastenkürzel schon belegt. Bitte ein anderes auswählen.");

void take(int index)
{
    const Shortcut& choice = Shortcut::choices()[index];
    simHotKeys().setTaken(choice.keyCode, choice.modifiers);
}
} // namespace

TEST(Shortcut, Choices)
{
    const QList<Shortcut>& choices = Shortcut::choices();
    ASSERT_EQ(choices.size(), 5);
    const QStringList labels = { "⌥ Leertaste", "⌃ ⌥ K", "⌘ ⇧ Leertaste", "⌥ K", "⌘ Leertaste" };
    const quint32 codes[] = { 49, 40, 49, 40, 49 };
    const quint32 modifiers[] = { 2048, 6144, 768, 2048, 256 };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(choices[i].label, labels[i]);
        EXPECT_EQ(choices[i].keyCode, codes[i]);
        EXPECT_EQ(choices[i].modifiers, modifiers[i]);
    }
}

struct FallbackCase {
    const char* name;
    QStringList arguments;
    std::optional<qint64> saved;
    QList<int> taken;
    int registered; // -1: none
    std::optional<qint64> stored; // what shortcutIndex holds afterwards
};

class FallbackTest : public ::testing::TestWithParam<FallbackCase>, public AppFixture { };

TEST_P(FallbackTest, RegistersTheFirstFreeChoice)
{
    const FallbackCase& c = GetParam();
    if (c.saved)
        pref().setInteger("shortcutIndex", *c.saved);
    for (int index : c.taken)
        take(index);
    launch(c.arguments);
    App& a = *application;

    const QList<SimHotKeys::Registration> keys = simHotKeys().registered();
    EXPECT_EQ(pref().optInteger("shortcutIndex"), c.stored);
    if (c.registered < 0) {
        EXPECT_TRUE(keys.isEmpty());
        EXPECT_FALSE(a.shortcutRegistered());
        EXPECT_EQ(a.m->notice(), allTaken);
        EXPECT_EQ(a.m->settingsError(), takenError);
        EXPECT_EQ(simStatusItem().toolTip(), "Delvane   ⌥ Leertaste");
        return;
    }
    ASSERT_EQ(keys.size(), 1);
    const Shortcut& choice = Shortcut::choices()[c.registered];
    EXPECT_EQ(keys[0].keyCode, choice.keyCode);
    EXPECT_EQ(keys[0].modifiers, choice.modifiers);
    EXPECT_EQ(keys[0].id, (HotKeyID { hotkey::signature("DVNE"), quint32(c.registered + 1) }));
    EXPECT_TRUE(a.shortcutRegistered());
    EXPECT_EQ(a.m->shortcut(), c.registered);
    EXPECT_EQ(a.m->settingsError(), "");
    EXPECT_NE(a.m->notice(), allTaken);
    EXPECT_EQ(simStatusItem().toolTip(), "Delvane   " + choice.label);
}

INSTANTIATE_TEST_SUITE_P(Launch, FallbackTest,
    ::testing::Values(FallbackCase { "nothingSaved", {}, std::nullopt, {}, 0, 0 },
        FallbackCase { "savedChoiceFree", {}, 3, {}, 3, 3 },
        // A fallback serves this run; the user's choice stays saved for the next.
        FallbackCase { "savedChoiceTakenFallsBackToZero", {}, 3, { 3 }, 0, 3 },
        FallbackCase { "savedAndZeroTaken", {}, 3, { 3, 0 }, 1, 3 },
        FallbackCase { "savedOutOfRange", {}, 9, {}, 0, 9 },
        FallbackCase { "nothingSavedAndZeroTaken", {}, std::nullopt, { 0 }, 1, std::nullopt },
        FallbackCase { "testModeStartsAtOneAndNeverWrites", { "--slack-test" }, 4, {}, 1, 4 },
        FallbackCase { "testModeFallsBackWithoutWriting", { "--dock-ui" }, std::nullopt, { 1 }, 0, std::nullopt },
        FallbackCase { "previewIsATestMode", { "--preview", "/tmp/x.png" }, 2, {}, 1, 2 },
        FallbackCase { "allTaken", {}, std::nullopt, { 0, 1, 2, 3, 4 }, -1, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

class HotKeyTest : public ::testing::Test, public AppFixture { };

TEST_F(HotKeyTest, ChangingTheShortcutKeepsTheOldOneWhenTheNewIsTaken)
{
    launch();
    App& a = *application;
    take(2);
    EXPECT_FALSE(a.configureHotKey(2));
    EXPECT_EQ(a.m->settingsError(), takenError);
    ASSERT_EQ(simHotKeys().registered().size(), 1);
    EXPECT_EQ(simHotKeys().registered()[0].id.id, 1u);
    EXPECT_EQ(pref().integer("shortcutIndex", -1), 0);

    EXPECT_TRUE(a.configureHotKey(4));
    ASSERT_EQ(simHotKeys().registered().size(), 1);
    EXPECT_EQ(simHotKeys().registered()[0].id.id, 5u);
    EXPECT_EQ(a.m->shortcut(), 4);
    EXPECT_EQ(a.m->settingsError(), "");
    EXPECT_EQ(pref().integer("shortcutIndex", -1), 4);
    EXPECT_EQ(simStatusItem().toolTip(), "Delvane   ⌘ Leertaste");

    EXPECT_FALSE(a.configureHotKey(5));
    EXPECT_FALSE(a.configureHotKey(-1));
    EXPECT_EQ(a.m->shortcut(), 4);
}

struct DispatchCase {
    const char* name;
    const char* signature; // nullptr: the event carries no hot-key id
    quint32 number;
    quint32 kind;
    int status;
    QStringList calls; // what the features were asked once the main queue ran
    bool toggles;
};

class DispatchTest : public ::testing::TestWithParam<DispatchCase>, public AppFixture { };

TEST_P(DispatchTest, RoutesBySignature)
{
    const DispatchCase& c = GetParam();
    launch();
    const bool visible = application->panel->isVisible();
    HotKeyEvent event;
    event.kind = c.kind;
    if (c.signature)
        event.hotKey = HotKeyID { hotkey::signature(c.signature), c.number };
    serviceCalls.listen();
    EXPECT_EQ(simHotKeys().deliver(&event), c.status);
    // The handler itself only schedules.
    EXPECT_TRUE(serviceCalls.take().isEmpty());
    EXPECT_EQ(application->panel->isVisible(), visible);
    serviceCalls.listen();
    drainEvents();
    const QStringList calls
        = only(serviceCalls.take(), { "CanvasDesktop.stop", "VoiceController.key", "TilingSession.key" });
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(application->panel->isVisible(), c.toggles ? !visible : visible);
}

INSTANTIATE_TEST_SUITE_P(Handler, DispatchTest,
    ::testing::Values(DispatchCase { "panelPressed", "DVNE", 1, hotkey::pressed, 0, {}, true },
        DispatchCase { "panelReleased", "DVNE", 1, hotkey::released, 0, {}, false },
        DispatchCase { "canvasPressed", "DVCV", 1, hotkey::pressed, 0, { "CanvasDesktop.stop" }, false },
        DispatchCase { "canvasReleased", "DVCV", 1, hotkey::released, 0, {}, false },
        DispatchCase { "voicePressed", "DVVO", 7, hotkey::pressed, 0, { "VoiceController.key 7 1" }, false },
        DispatchCase { "voiceReleased", "DVVO", 7, hotkey::released, 0, { "VoiceController.key 7 0" }, false },
        DispatchCase { "tilingPressed", "DVWM", 3, hotkey::pressed, 0, { "TilingSession.key 3" }, false },
        DispatchCase { "tilingReleased", "DVWM", 3, hotkey::released, 0, {}, false },
        DispatchCase { "otherSignature", "ABCD", 1, hotkey::pressed, 0, {}, false },
        DispatchCase { "noHotKeyId", nullptr, 0, hotkey::pressed, hotkey::eventNotHandledErr, {}, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotKeyTest, NoEventIsNotHandled)
{
    launch();
    EXPECT_EQ(simHotKeys().deliver(nullptr), hotkey::eventNotHandledErr);
}

TEST_F(HotKeyTest, DictationKeyDeliversPressThenReleaseInOrder)
{
    launch();
    HotKeyRef ref = 0;
    ASSERT_EQ(simHotKeys().registerHotKey(2, hotkey::optionKey, HotKeyID { hotkey::signature("DVVO"), 4 }, &ref),
        hotkey::noErr);
    serviceCalls.listen();
    simHotKeys().press(2, hotkey::optionKey);
    simHotKeys().release(2, hotkey::optionKey);
    drainEvents();
    EXPECT_EQ(only(serviceCalls.take(), { "VoiceController.key" }),
        (QStringList { "VoiceController.key 4 1", "VoiceController.key 4 0" }));
}

TEST_F(HotKeyTest, PanelShortcutPressTogglesReleaseDoesNot)
{
    launch();
    ASSERT_TRUE(application->panel->isVisible());
    application->hide();
    ASSERT_TRUE(simHotKeys().press(49, hotkey::optionKey));
    drainEvents();
    EXPECT_TRUE(application->panel->isVisible());
    ASSERT_TRUE(simHotKeys().release(49, hotkey::optionKey));
    drainEvents();
    EXPECT_TRUE(application->panel->isVisible());
}

// ---------------------------------------------------------------------------
// The real grabs on an X server of the test's own.

namespace {
// Alt and Super sit on Mod1 and Mod4 on Xvfb's keymap.
bool grabAltSuperK(XTestClient& client)
{
    return client.grab(XK_k, XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
}
} // namespace

class RealHotKeyTest : public ::testing::Test, public AppFixture {
protected:
    void SetUp() override
    {
        if (!x11.start(true))
            GTEST_FAIL() << x11.problem().toStdString();
        auto real = std::make_unique<X11HotKeys>();
        ASSERT_TRUE(real->connected());
        installHotKeys(std::move(real));
    }
    X11Session x11;
};

TEST_F(RealHotKeyTest, ControlOptionKFromXTestTogglesThePanel)
{
    // A test mode starts with the second choice, "⌃ ⌥ K".
    launch({ "--feature-test" });
    ASSERT_TRUE(application->shortcutRegistered());
    ASSERT_EQ(application->m->shortcut(), 1);
    application->hide();
    ASSERT_FALSE(application->panel->isVisible());

    XTestClient other;
    other.chord({ XK_Super_L, XK_Alt_L }, XK_k);
    EXPECT_TRUE(waitUntil([&] { return application->panel->isVisible(); }, 5));

    // Once it is the key window, the shortcut hides it again.
    application->panel->activateWindow();
    drainEvents();
    if (application->panel->isKey()) {
        other.chord({ XK_Super_L, XK_Alt_L }, XK_k);
        EXPECT_TRUE(waitUntil([&] { return !application->panel->isVisible(); }, 5));
    }
}

TEST_F(RealHotKeyTest, ACombinationGrabbedByAnotherClientIsTaken)
{
    XTestClient other;
    ASSERT_TRUE(grabAltSuperK(other));
    launch({ "--feature-test" });
    // "⌃ ⌥ K" is held by the other client: the fallback goes on from 0 ("⌥ Leertaste",
    // which the window manager itself may hold) to the next free choice.
    ASSERT_TRUE(application->shortcutRegistered());
    const int chosen = application->m->shortcut();
    EXPECT_NE(chosen, 1);
    EXPECT_TRUE(chosen == 0 || chosen == 2) << chosen;
    EXPECT_EQ(simStatusItem().toolTip(), "Delvane   " + Shortcut::choices()[chosen].label);
    application->hide();
    if (chosen == 0)
        other.chord({ XK_Alt_L }, XK_space);
    else
        other.chord({ XK_Control_L, XK_Shift_L }, XK_space);
    EXPECT_TRUE(waitUntil([&] { return application->panel->isVisible(); }, 5));
}
