// Dictation into another program on a real X server (Xvfb with openbox): text
// typed through XTest, characters the keymap lacks among it, and the focused
// field read and written through the accessibility bus (at-spi2-core's, of the
// test's own), against a Qt program of ours with one text field.
#include "VoiceTest.h"
#include "platform/EventTaps.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "platform/real/X11Typing.h"
#include "support/AccessibilityBus.h"
#include "support/Daemon.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"
#include "voice/VoiceStream.h"

#include <QCoreApplication>
#include <QFile>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

class X11Insertion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.start(true)) << x11.problem().toStdString();
        platform().setBackend(Backend::Real);
    }
    void TearDown() override
    {
        endDaemon(helper);
        drainEvents();
        platform().setBackend(Backend::Sim);
        x11.stop();
    }

    // Starts the text program with a field of that kind and waits until its
    // window is in front.
    void start(const QString& kind, const QString& text = {})
    {
        endDaemon(helper);
        output = env.path(QStringLiteral("text-helper-%1.txt").arg(++started));
        helper
            = startDaemon({ DELVANE_TEXT_HELPER, "-platform", "xcb", "Notiz", kind.toStdString(), text.toStdString() },
                DaemonIo { output, {}, -1 });
        ASSERT_GT(helper, 0);
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<RunningApp> front = workspace().frontmost();
                return lines().contains(QStringLiteral("ready")) && front && front->pid == helper;
            },
            30))
            << "the text program did not come to the front";
    }

    QStringList lines() const
    {
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The field's text as it last reported it.
    QString field() const
    {
        const QStringList all = lines();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->startsWith(QStringLiteral("text ")))
                return it->mid(5).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        return {};
    }
    bool fieldBecomes(const QString& expected)
    {
        return waitUntil([&] { return field() == expected; }, 30);
    }

    TestEnv env;
    X11Session x11;
    QString output;
    int helper = -1;
    int started = 0;
};

// The keysyms the keyboard gives now, on any key and level.
std::set<xcb_keysym_t> keysymsOnKeys()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto* reply = xcb_get_keyboard_mapping_reply(c,
        xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1)), nullptr);
    std::set<xcb_keysym_t> syms;
    if (reply) {
        const xcb_keysym_t* all = xcb_get_keyboard_mapping_keysyms(reply);
        syms.insert(all, all + xcb_get_keyboard_mapping_keysyms_length(reply));
    }
    std::free(reply);
    xcb_disconnect(c);
    return syms;
}

TEST_F(X11Insertion, TypedTextArrivesWithTheCharactersTheKeymapLacks)
{
    start(QStringLiteral("line"));
    EventTaps& taps = eventTaps();
    ASSERT_TRUE(taps.mayPost());
    const xcb_keysym_t euro = X11Typing::keysymOf(U'€'), hand = X11Typing::keysymOf(U'\U0001F44B');
    ASSERT_FALSE(keysymsOnKeys().count(euro)) << "the test keymap should lack the euro sign";

    // Capitals and shifted signs, German letters, a dash, a sign and an emoji
    // outside the keymap, in pieces as insertion sends them.
    const QString first = QStringLiteral("Grüße, Äpfel & 12 € ");
    const QString second = QStringLiteral("— naïve ✓ \U0001F44B!");
    ASSERT_TRUE(taps.typeText(helper, first));
    ASSERT_TRUE(taps.typeText(helper, second));
    EXPECT_TRUE(fieldBecomes(first + second)) << field().toStdString();

    // The borrowed key codes are given back once typing rests.
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::set<xcb_keysym_t> now = keysymsOnKeys();
            return !now.count(euro) && !now.count(hand);
        },
        30));

    // A held Shift is let go first, and Caps Lock does not change the letters.
    XTestClient other;
    other.key(XK_Shift_L, true);
    ASSERT_TRUE(taps.typeText(helper, QStringLiteral(" ab")));
    EXPECT_TRUE(fieldBecomes(first + second + " ab")) << field().toStdString();
    other.key(XK_Caps_Lock, true);
    other.key(XK_Caps_Lock, false);
    ASSERT_TRUE(taps.typeText(helper, QStringLiteral("cD")));
    EXPECT_TRUE(fieldBecomes(first + second + " abcD")) << field().toStdString();
    other.key(XK_Caps_Lock, true);
    other.key(XK_Caps_Lock, false);

    // Never into another program than the one in front.
    EXPECT_FALSE(taps.typeText(helper + 100000, QStringLiteral("fremd")));
    EXPECT_FALSE(taps.typeText(qint32(QCoreApplication::applicationPid()), QStringLiteral("fremd")));
    ASSERT_TRUE(taps.typeText(helper, QStringLiteral(".")));
    EXPECT_TRUE(fieldBecomes(first + second + " abcD.")) << field().toStdString();
}

class X11AccessibleInsertion : public X11Insertion {
protected:
    void SetUp() override
    {
        X11Insertion::SetUp();
        ASSERT_TRUE(a11y.start()) << a11y.problem().toStdString();
    }
    // The program's field, once the program serves it on the bus.
    VoiceTarget target()
    {
        std::optional<AXElement> focused;
        EXPECT_TRUE(waitUntil([&] { return (focused = VoiceTarget::focus(helper)).has_value(); }, 30));
        return VoiceTarget { helper, focused.value_or(AXElement {}),
            focused ? VoiceTarget::caret(*focused) : std::nullopt };
    }
    AccessibilityBus a11y;
};

TEST_F(X11AccessibleInsertion, OnlyAnEnabledTextFieldIsATarget)
{
    struct Case {
        const char* kind;
        std::optional<QString> role;
    };
    const Case cases[] = {
        { "line", AX::textFieldRole },
        { "area", AX::textAreaRole },
        { "password", std::nullopt },
        { "disabled", std::nullopt },
    };
    for (const Case& c : cases) {
        start(QString::fromLatin1(c.kind), QStringLiteral("abc"));
        // The program serves its focused element on the bus a moment after its
        // window shows.
        ASSERT_TRUE(waitUntil(
            [&] {
                return accessibility().attribute(AXElement { helper, 0 }, AX::focusedUIElement).index() != 0;
            },
            30))
            << c.kind;
        const std::optional<AXElement> focused = VoiceTarget::focus(helper);
        ASSERT_EQ(focused.has_value(), c.role.has_value()) << c.kind;
        if (!focused)
            continue;
        EXPECT_EQ(accessibility().attribute(*focused, AX::role), AXValue(*c.role)) << c.kind;
        EXPECT_EQ(VoiceTarget::caret(*focused), (AXRange { 3, 0 })) << c.kind;
        EXPECT_EQ(VoiceTarget::focus(helper), focused) << "the same field, looked up again";
    }
}

TEST_F(X11AccessibleInsertion, LiveTextReplacesOnlyItsTailAndRollsBack)
{
    start(QStringLiteral("line"), QStringLiteral("Hallo "));
    VoiceStream stream;
    stream.original = target();
    ASSERT_EQ(stream.original->selection, (AXRange { 6, 0 }));
    ASSERT_TRUE(stream.incremental());

    ASSERT_TRUE(stream.write(QStringLiteral("ich bin")));
    EXPECT_TRUE(fieldBecomes(QStringLiteral("Hallo ich bin")));
    ASSERT_TRUE(stream.write(QStringLiteral("ich bin da")));
    ASSERT_TRUE(stream.write(QStringLiteral("ich war da \U0001F44B")));
    EXPECT_TRUE(fieldBecomes(QStringLiteral("Hallo ich war da \U0001F44B")));
    ASSERT_TRUE(stream.write(QStringLiteral("ich war da \U0001F44B, grüß dich")));
    EXPECT_TRUE(fieldBecomes(QStringLiteral("Hallo ich war da \U0001F44B, grüß dich")));
    EXPECT_EQ(VoiceTarget::caret(stream.original->field), (AXRange { 6 + 24, 0 }));

    // Cancelled: the live text goes again.
    stream.rollback();
    EXPECT_TRUE(fieldBecomes(QStringLiteral("Hallo ")));

    // Nothing written live: the final text is put in once, through the selection.
    VoiceStream once;
    once.original = target();
    EXPECT_TRUE(once.complete(QStringLiteral("Fertig.")));
    EXPECT_TRUE(fieldBecomes(QStringLiteral("Hallo Fertig.")));
}

TEST_F(X11AccessibleInsertion, AMovedCaretStopsTheLiveText)
{
    start(QStringLiteral("line"), QStringLiteral("Hallo "));
    VoiceStream stream;
    stream.original = target();
    ASSERT_TRUE(stream.write(QStringLiteral("eins")));
    ASSERT_TRUE(fieldBecomes(QStringLiteral("Hallo eins")));

    // The user moves the caret to the start.
    XTestClient other;
    other.chord({}, XK_Home);
    ASSERT_TRUE(waitUntil([&] { return VoiceTarget::caret(stream.original->field) == AXRange { 0, 0 }; }, 30));
    EXPECT_FALSE(stream.write(QStringLiteral("eins zwei")));
    EXPECT_FALSE(stream.complete(QStringLiteral("eins zwei drei")));
    EXPECT_EQ(field(), QStringLiteral("Hallo eins")) << "what was written stays";
}

} // namespace
