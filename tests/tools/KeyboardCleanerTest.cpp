// The keyboard cleaner: its lease with a fake filter and the real background
// timer, a whole session on the sim keyboards driven by the 0.5 s tick, the page,
// and on a real X display the grab that keeps XTest keys from every other client.
#include "panel/PanelFixture.h"

#include "panel/views/Controls.h"
#include "panel/views/Panel.h"
#include "platform/Screens.h"
#include "platform/real/X11Keyboards.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimKeyboards.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"
#include "tools/FakeCleanerFilter.h"
#include "tools/KeyboardCleaner.h"
#include "tools/QuickTools.h"
#include "tools/internal/CleanerViews.h"

#include <QDir>
#include <QTest>

#include <X11/keysym.h>
#include <poll.h>

#include <thread>

namespace {

TEST(CleanerLease, Limits)
{
    const double now = 1000;
    auto filter = std::make_shared<FakeCleanerFilter>();
    CleanerLease lease(filter, 60, now);
    // Without a heartbeat the filter is not asked and the beat stays.
    EXPECT_TRUE(lease.check(now + 2.9, false));
    EXPECT_EQ(lease.lastBeat(), now);
    EXPECT_FALSE(lease.check(now + 3.0, true)) << "3 s after the last beat";
    EXPECT_EQ(filter->releases, 1);
    EXPECT_FALSE(lease.check(now + 3.1, true));
    lease.stop();
    EXPECT_EQ(filter->releases, 1) << "released once, whoever ends it";

    auto second = std::make_shared<FakeCleanerFilter>();
    CleanerLease beating(second, 30, now);
    for (double t = now + 2.5; t < now + 30; t += 2.5)
        ASSERT_TRUE(beating.check(t, true)) << t - now;
    EXPECT_EQ(beating.lastBeat(), now + 27.5);
    EXPECT_FALSE(beating.check(now + 30, true)) << "the deadline is exclusive";
    EXPECT_EQ(second->releases, 1);

    // A filter that is not in force makes a dead lease.
    auto inactive = std::make_shared<FakeCleanerFilter>();
    inactive->isActive = false;
    CleanerLease dead(inactive, 60, now);
    EXPECT_EQ(inactive->releases, 1);
    EXPECT_FALSE(dead.check(now, true));

    // Dropping a lease releases its keys.
    auto dropped = std::make_shared<FakeCleanerFilter>();
    std::make_unique<CleanerLease>(dropped, 120, now).reset();
    EXPECT_EQ(dropped->releases, 1);
}

// The main thread never beats: the lease's own timer lets go about 3 s later.
TEST(CleanerLease, StalledMainThreadIsCutOff)
{
    auto filter = std::make_shared<FakeCleanerFilter>();
    const double start = systemUptime();
    CleanerLease lease(filter, 60, start);
    ASSERT_TRUE(filter->waitForRelease(8));
    EXPECT_GE(systemUptime() - start, 2.9);
    EXPECT_EQ(filter->releases, 1);
    EXPECT_FALSE(lease.check(systemUptime(), true));
}

class Cleaner : public PanelTest {
public:
    void SetUp() override
    {
        TestRegistry::activate(TestRegistry::plugin("cleaner", { "clean" }));
        m().features->cleaner = makeOwned<KeyboardCleaner>();
        cleaner().hub = m().features.get();
        cleaner().uptime = [this] { return env.clock().now(); };
        simAccessibility().setTrusted(true);
    }
    void TearDown() override { cleaner().stop(); }
    KeyboardCleaner& cleaner() { return *m().features->cleaner; }
    // Ticks until the dial changes or the session ends; the dial's numbers.
    QList<int> countdown(double seconds)
    {
        QList<int> shown { cleaner().seconds };
        for (double t = 0; t < seconds && cleaner().panel; t += 0.5) {
            env.clock().advance(0.5);
            if (cleaner().panel && cleaner().seconds != shown.last())
                shown << cleaner().seconds;
        }
        return shown;
    }
    CleanerDial* dial() { return cleaner().panel ? cleaner().panel->findChild<CleanerDial*>() : nullptr; }
    void save(const char* name)
    {
        QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
        dial()->window()->grab().save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/Cleaner_%1.png").arg(name));
    }
    QString toasts()
    {
        QStringList list;
        for (const RecordingShell::Toast& toast : shell.toasts)
            list << toast.title + ": " + toast.info;
        return list.join('\n');
    }
};

TEST_F(Cleaner, SixtySecondSession)
{
    m().go(QStringLiteral("clean"));
    const QList<Row> rows = m().rows();
    ASSERT_EQ(titles(rows).first(), "Tastatur für 60 Sekunden sperren");
    rows.first().run();
    ASSERT_TRUE(cleaner().panel);
    EXPECT_TRUE(cleaner().preparing);
    EXPECT_TRUE(shell.calls.contains("hide"));
    EXPECT_EQ(m().route(), QString());
    EXPECT_EQ(titles(m().cleanerRows()), QStringList { "Reinigung beenden" });
    EXPECT_EQ(simKeyboards().holds(), 0) << "the keyboard is live while preparing";

    ASSERT_TRUE(dial());
    EXPECT_EQ(dial()->timeText(), "0:02");
    EXPECT_DOUBLE_EQ(dial()->progress(), 1.0);
    EXPECT_EQ(dial()->title(), "Gleich geht’s los");
    EXPECT_EQ(dial()->buttonText(), "Abbrechen");
    save("Preparing");
    env.clock().advance(1);
    EXPECT_EQ(dial()->timeText(), "0:01");
    EXPECT_DOUBLE_EQ(dial()->progress(), 0.5);
    env.clock().advance(1);
    EXPECT_FALSE(cleaner().preparing);
    EXPECT_EQ(dial()->timeText(), "1:00");
    EXPECT_EQ(dial()->title(), "Tastatur gesperrt");
    EXPECT_EQ(dial()->hint(), "Maus und Trackpad bleiben aktiv.");
    EXPECT_EQ(dial()->buttonText(), "Jetzt entsperren");
    save("Locked");
    env.clock().advance(30);
    EXPECT_EQ(dial()->timeText(), "0:30");
    EXPECT_DOUBLE_EQ(dial()->progress(), 0.5);

    QList<int> expected { 30 };
    for (int s = 29; s >= 1; --s)
        expected << s;
    EXPECT_EQ(countdown(40), expected);
    EXPECT_FALSE(cleaner().panel);
    EXPECT_EQ(simKeyboards().holds(), 1);
    EXPECT_EQ(simKeyboards().releases(), 1);
    EXPECT_FALSE(simKeyboards().held());
    EXPECT_EQ(toasts(), QString()) << "the normal end is quiet";
}

TEST_F(Cleaner, EndsEarly)
{
    struct Case {
        const char* name;
        std::function<void(Cleaner&)> during;
        const char* toast;
    };
    const QList<Case> cases = {
        { "hold lost", [](Cleaner&) { simKeyboards().loseHold(); },
            "Reinigung beendet: Die Tastatur ist wieder aktiv." },
        { "secure input", [](Cleaner&) { simKeyboards().setSecureInput(true); },
            "Reinigung beendet: Die Tastatur ist wieder aktiv." },
        { "stop button", [](Cleaner& t) { QTest::mouseClick(t.dial()->button(), Qt::LeftButton); }, "" },
        { "plug-in off", [](Cleaner&) { TestRegistry::deactivate(QStringLiteral("cleaner")); }, "" },
        { "screens asleep", [](Cleaner&) { Q_EMIT screens().screensDidSleep(); }, "" },
        { "system suspends", [](Cleaner&) { Q_EMIT screens().systemWillSleep(); }, "" },
    };
    for (const Case& c : cases) {
        TestRegistry::activate(TestRegistry::plugin("cleaner", { "clean" }));
        simKeyboards().setSecureInput(false);
        shell.toasts.clear();
        const int releases = simKeyboards().releases();
        cleaner().present(30);
        env.clock().advance(2.5);
        ASSERT_FALSE(cleaner().preparing) << c.name;
        ASSERT_TRUE(simKeyboards().held()) << c.name;
        c.during(*this);
        env.clock().advance(0.5);
        EXPECT_FALSE(cleaner().panel) << c.name;
        EXPECT_FALSE(simKeyboards().held()) << c.name;
        EXPECT_EQ(simKeyboards().releases(), releases + 1) << c.name;
        EXPECT_EQ(toasts(), QString::fromUtf8(c.toast)) << c.name;
    }
}

TEST_F(Cleaner, RefusedFilterKeepsTheKeyboard)
{
    struct Case {
        Keyboards::Refusal refusal;
        const char* info;
    };
    for (const Case c : { Case { Keyboards::Refusal::ModifiersHeld, "Lass zuerst alle Zusatztasten los." },
             Case { Keyboards::Refusal::SecureInput, "Sichere Eingabe aktiv. Verlasse zuerst das Passwortfeld." },
             Case { Keyboards::Refusal::Denied, "macOS hat den Zugriff verweigert. Prüfe die Bedienungshilfen." },
             Case { Keyboards::Refusal::Unavailable, "Der Tastaturfilter ist nicht verfügbar." },
             Case { Keyboards::Refusal::Inactive, "Tastaturfilter nicht aktiv." } }) {
        simKeyboards().refuse(c.refusal);
        shell.toasts.clear();
        cleaner().present(60);
        env.clock().advance(2);
        EXPECT_FALSE(cleaner().panel) << c.info;
        EXPECT_EQ(toasts(), QStringLiteral("Tastatur bleibt aktiv: ") + QString::fromUtf8(c.info));
    }
    EXPECT_EQ(simKeyboards().holds(), 0);
}

TEST_F(Cleaner, StartsNothing)
{
    cleaner().present(45);
    EXPECT_FALSE(cleaner().panel);
    cleaner().present(60);
    ASSERT_TRUE(cleaner().panel);
    const Panel* first = cleaner().panel.get();
    cleaner().present(30);
    EXPECT_EQ(cleaner().panel.get(), first);
    EXPECT_EQ(cleaner().duration, 60);
    cleaner().stop();

    // A tick 1.5 s late (the main thread stalled) starts no lock.
    cleaner().present(30);
    cleaner().tick.cancel();
    env.clock().advance(3.5);
    cleaner().update();
    EXPECT_FALSE(cleaner().panel);
    EXPECT_EQ(simKeyboards().holds(), 0);
    EXPECT_EQ(toasts(), QString());

    TestRegistry::deactivate(QStringLiteral("cleaner"));
    cleaner().present(60);
    EXPECT_FALSE(cleaner().panel);
}

TEST_F(Cleaner, ThePage)
{
    struct Case {
        const char* query;
        QStringList seconds;
    };
    for (const Case& c : { Case { "", { "60", "30", "120" } }, Case { "120", { "120", "60", "30" } },
             Case { "30", { "30", "60", "120" } }, Case { "abc", { "60", "30", "120" } } }) {
        m().query = QString::fromLatin1(c.query);
        QStringList expected;
        for (const QString& s : c.seconds)
            expected << "Tastatur für " + s + " Sekunden sperren";
        expected << "Welche Tasten bleiben aktiv?";
        EXPECT_EQ(titles(m().cleanerRows()), expected) << c.query;
    }
    m().query = QString();
    m().cleanerRows().last().run();
    EXPECT_EQ(m().route(), "Ergebnis");
    EXPECT_EQ(m().prompt(), "Keyboard Cleaner");

    simAccessibility().setTrusted(false);
    const QList<Row> rows = m().cleanerRows();
    EXPECT_EQ(titles(rows), (QStringList { "Bedienungshilfen erlauben", "Zugriff erneut prüfen" }));
    cleaner().present(60);
    EXPECT_FALSE(cleaner().panel) << "no lock without the permission";
}

// A witness on the display: a passive grab of one key on the root window, which
// gets the key's presses whenever no other client holds the keyboard.
class Witness {
public:
    Witness()
        : c_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Witness() { xcb_disconnect(c_); }
    void grab(xcb_keycode_t code)
    {
        xcb_grab_key(c_, 1, root_, XCB_MOD_MASK_ANY, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // The key presses that reached it; it first makes sure the server has sent
    // everything it had for it.
    int presses()
    {
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS)
                ++presses_;
            free(event);
        }
        return presses_;
    }
    bool canGrabKeyboard()
    {
        auto* reply = xcb_grab_keyboard_reply(
            c_, xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        free(reply);
        if (ok) {
            xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
            xcb_flush(c_);
        }
        return ok;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    int presses_ = 0;
};

TEST(CleanerOnX11, TheLockKeepsKeysFromEveryClientUntilTheLeaseLetsGo)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    installKeyboards(std::make_unique<X11Keyboards>());
    simAccessibility().setTrusted(true);

    XTestClient keys;
    Witness witness;
    witness.grab(keys.code(XK_a));
    keys.chord({}, XK_a);
    ASSERT_EQ(witness.presses(), 1) << "the witness sees the key while nothing is locked";

    auto filter = std::make_shared<KeyboardFilter>();
    ASSERT_TRUE(filter->active());
    // No heartbeat comes, as from a stalled main thread: the lease's own thread
    // releases the grab about 3 s later.
    const double start = systemUptime();
    CleanerLease lease(filter, 30, start);
    for (int i = 0; i < 3; ++i)
        keys.chord({}, XK_a);
    keys.chord({ XK_Shift_L }, XK_a);
    EXPECT_EQ(witness.presses(), 1) << "no key reaches another client while locked";
    EXPECT_FALSE(witness.canGrabKeyboard());
    EXPECT_TRUE(lease.check(systemUptime(), false));

    // Until the lease lets go, keys stay away from the witness.
    while (filter->active() && systemUptime() - start < 8) {
        keys.chord({}, XK_a);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(filter->active());
    EXPECT_GE(systemUptime() - start, 2.9);
    const int before = witness.presses();
    EXPECT_LE(before, 2) << "at most the key under way while the grab ended";
    keys.chord({}, XK_a);
    EXPECT_EQ(witness.presses(), before + 1) << "the keys are back";
    EXPECT_TRUE(witness.canGrabKeyboard());
}

TEST(CleanerOnX11, HeldModifiersRefuseTheLock)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    X11Keyboards keyboards;
    XTestClient keys;
    keys.key(XK_Control_L, true);
    Keyboards::Attempt attempt = keyboards.hold();
    keys.key(XK_Control_L, false);
    EXPECT_EQ(attempt.refusal, Keyboards::Refusal::ModifiersHeld);
    EXPECT_FALSE(attempt.hold);
    Witness witness;
    EXPECT_TRUE(witness.canGrabKeyboard()) << "a refused attempt holds nothing";

    // A client that holds the keyboard already refuses the lock too.
    attempt = keyboards.hold();
    ASSERT_EQ(attempt.refusal, Keyboards::Refusal::None);
    EXPECT_EQ(keyboards.hold().refusal, Keyboards::Refusal::SecureInput);
    attempt.hold.reset();
    EXPECT_TRUE(witness.canGrabKeyboard());
}

} // namespace
