// The X11 hot-key backend against a real X server: grabs, key presses sent with
// XTest, and combinations that another client holds.
#include "platform/real/X11HotKeys.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
using OtherClient = XTestClient;

struct Recorder {
    QList<QPair<quint32, quint32>> events; // (kind, number)
    HotKeyHandler handler()
    {
        return [this](const HotKeyEvent* event) {
            if (event && event->hotKey)
                events.append({ event->kind, event->hotKey->id });
            return hotkey::noErr;
        };
    }
};

constexpr quint32 keyK = 40;
constexpr quint32 keySpace = 49;
} // namespace

class X11HotKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!x11.start(true))
            GTEST_FAIL() << x11.problem().toStdString();
    }
    X11Session x11;
};

TEST_F(X11HotKeysTest, ControlOptionKPressAndReleaseArrive)
{
    X11HotKeys keys;
    ASSERT_TRUE(keys.connected());
    Recorder recorder;
    keys.installHandler(recorder.handler());
    HotKeyRef ref = 0;
    ASSERT_EQ(keys.registerHotKey(
                  keyK, hotkey::controlKey | hotkey::optionKey, HotKeyID { hotkey::signature("DVNE"), 2 }, &ref),
        hotkey::noErr);
    EXPECT_NE(ref, 0u);

    OtherClient other;
    // ⌃ is Super, ⌥ is Alt.
    other.chord({ XK_Super_L, XK_Alt_L }, XK_k);
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() >= 2; }, 5));
    EXPECT_EQ(recorder.events, (QList<QPair<quint32, quint32>> { { hotkey::pressed, 2 }, { hotkey::released, 2 } }));

    // Plain K or a different modifier set is not the hot key.
    recorder.events.clear();
    other.chord({}, XK_k);
    other.chord({ XK_Alt_L }, XK_k);
    for (int i = 0; i < 10; ++i)
        drainEvents();
    EXPECT_TRUE(recorder.events.isEmpty());

    // Num Lock on does not swallow it.
    other.key(XK_Num_Lock, true);
    other.key(XK_Num_Lock, false);
    other.chord({ XK_Super_L, XK_Alt_L }, XK_k);
    EXPECT_TRUE(waitUntil([&] { return recorder.events.size() >= 2; }, 5));
    other.key(XK_Num_Lock, true);
    other.key(XK_Num_Lock, false);

    // Once unregistered the key is free again.
    EXPECT_EQ(keys.unregisterHotKey(ref), hotkey::noErr);
    EXPECT_TRUE(other.grab(XK_k, other.maskOf(XK_Super_L) | other.maskOf(XK_Alt_L)));
}

TEST_F(X11HotKeysTest, ACombinationAnotherClientHoldsIsTaken)
{
    OtherClient other;
    ASSERT_TRUE(other.grab(XK_k, other.maskOf(XK_Super_L) | other.maskOf(XK_Alt_L)));
    X11HotKeys keys;
    HotKeyRef ref = 0;
    EXPECT_EQ(keys.registerHotKey(
                  keyK, hotkey::controlKey | hotkey::optionKey, HotKeyID { hotkey::signature("DVNE"), 2 }, &ref),
        hotkey::eventHotKeyExistsErr);
    EXPECT_EQ(ref, 0u);
    // A different combination still works.
    EXPECT_EQ(keys.registerHotKey(
                  keySpace, hotkey::cmdKey | hotkey::shiftKey, HotKeyID { hotkey::signature("DVNE"), 3 }, &ref),
        hotkey::noErr);
    // And the same combination twice is taken by ourselves.
    HotKeyRef twice = 0;
    EXPECT_EQ(keys.registerHotKey(
                  keySpace, hotkey::cmdKey | hotkey::shiftKey, HotKeyID { hotkey::signature("DVNE"), 5 }, &twice),
        hotkey::eventHotKeyExistsErr);
    // The refused grab left the other client's grab in place.
    X11HotKeys again;
    EXPECT_EQ(again.registerHotKey(
                  keyK, hotkey::controlKey | hotkey::optionKey, HotKeyID { hotkey::signature("DVNE"), 2 }, &ref),
        hotkey::eventHotKeyExistsErr);
}

TEST(X11HotKeysMapping, ModifiersAndKeys)
{
    // ⌘ Control, ⇧ Shift, ⌥ the Alt bit, ⌃ the Super bit.
    EXPECT_EQ(X11HotKeys::xModifiers(hotkey::cmdKey | hotkey::shiftKey, XCB_MOD_MASK_1, XCB_MOD_MASK_4),
        XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    EXPECT_EQ(X11HotKeys::xModifiers(hotkey::controlKey | hotkey::optionKey, XCB_MOD_MASK_1, XCB_MOD_MASK_4),
        XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    EXPECT_EQ(X11HotKeys::keysym(49), quint32(XK_space));
    EXPECT_EQ(X11HotKeys::keysym(40), quint32(XK_k));
    EXPECT_EQ(X11HotKeys::keysym(53), quint32(XK_Escape));
    EXPECT_EQ(X11HotKeys::keysym(52), 0u); // no key has that code
}
