// Where the keyboard focus ends up on a real X server with a window manager
// (Xvfb, openbox), read back from the server after every step: a window the
// user picks keeps the focus, bringing neighbours into view takes it from
// nobody, a closed window hands it to its neighbour, and windows that never take
// the focus can still be the focus of the layout.
#include "X11Fixture.h"

#include "base/Queues.h"
#include "base/Subprocess.h"
#include "platform/HotKeys.h"
#include "support/RecordingShell.h"
#include "support/XTestClient.h"
#include "tiling/TilingPrefs.h"

#include <QDir>
#include <QFile>

#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <random>

namespace {

class X11FocusTest : public X11TilingFixture {
protected:
    // Notes the commands that reach it, and the focus each one chose.
    class NotingSession : public TilingSession {
    public:
        QStringList performed;
        std::optional<qint64> chosen;
        void perform(const QString& command) override
        {
            performed.append(command);
            TilingSession::perform(command);
            chosen = desk().strip().focus;
        }
    };

    void SetUp() override
    {
        X11TilingFixture::SetUp();
        noting = new NotingSession;
        session.reset(noting);
        // A copy of its own: tests that find a window's owner by its program's
        // name (and run beside this one) see these helpers under another name.
        const QString copy = env.path("delvane_focus_helper");
        ASSERT_TRUE(QFile::copy(QStringLiteral(DELVANE_WINDOW_HELPER), copy));
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        own = std::make_unique<WindowHelpers>(copy);
    }
    void TearDown() override
    {
        X11TilingFixture::TearDown();
        own.reset();
    }

    // One helper program per window, as different applications.
    xcb_window_t open(const QString& title, const QStringList& options = {})
    {
        static const char* const colours[] = { "c03020", "2060c0", "20a040", "a0a020", "8040a0", "20a0a0" };
        const QStringList arguments = options
            + QStringList { QStringLiteral("--colour"), QString::fromLatin1(colours[pids.size() % 6]), title,
                  QStringLiteral("400x300") };
        const qint32 pid = own->start(arguments);
        pids.append(pid);
        xcb_window_t window = 0;
        eventually([&] {
            const auto listed = WindowInfo::list(pid);
            if (listed.isEmpty())
                return false;
            window = xcb_window_t(*listed.first().second.id);
            return true;
        });
        return window;
    }

    // Tiling with one column per window, in the strip's order.
    QList<xcb_window_t> tile(int count)
    {
        for (int i = 0; i < count; ++i)
            open(QStringLiteral("Fenster %1").arg(i + 1));
        // The window manager has placed and focused them.
        EXPECT_TRUE(eventually([&] { return probe->settled(); }));
        session->start();
        // A window whose description is slow to come (a busy machine) joins
        // the layout a moment after the start.
        EXPECT_TRUE(eventually([&] { return session->live() && columns().size() == count && placedAsModel(); }))
            << session->message().toStdString();
        return columns();
    }

    QList<xcb_window_t> columns() const
    {
        QList<xcb_window_t> order;
        for (const TilingStrip::Column& column : session->desk().strip().columns)
            order.append(xcb_window_t(column.ids.first()));
        return order;
    }

    xcb_window_t focus() const { return xcb_window_t(session->desk().strip().focus.value_or(0)); }

    // The window is the server's active window and the layout's focus, and every
    // window is where the layout puts it; and so it stays for a while, as a
    // chain of follow passes would not.
    bool settlesOn(xcb_window_t window, QString* problem)
    {
        const auto state = [&] {
            if (probe->active() != window) {
                *problem = QStringLiteral("active %1, not %2").arg(probe->active()).arg(window);
                return false;
            }
            if (focus() != window) {
                *problem = QStringLiteral("layout focus %1, not %2").arg(focus()).arg(window);
                return false;
            }
            return placedAsModel(problem);
        };
        if (!eventually(state))
            return false;
        waitUntil([] { return false; }, 0.6);
        return state();
    }

    void routeHotKeys()
    {
        ::hotKeys().installHandler([this](const HotKeyEvent* event) {
            if (event && event->hotKey && event->hotKey->signature == hotkey::signature("DVWM")
                && event->kind == hotkey::pressed) {
                const quint32 id = event->hotKey->id;
                QPointer<TilingSession> target(noting);
                onMain([target, id] {
                    if (target)
                        target->key(id);
                });
            }
            return hotkey::noErr;
        });
    }

    // wmctrl itself, as a user runs it: "-i -a" activates a window by its number.
    void wmctrlActivate(xcb_window_t window)
    {
        SubprocessOptions options;
        options.program = QStringLiteral("/usr/bin/wmctrl");
        options.arguments = { QStringLiteral("-i"), QStringLiteral("-a"), QStringLiteral("0x%1").arg(window, 0, 16) };
        options.input = SubprocessOptions::Stream::Null;
        options.timeoutSeconds = 10;
        const SubprocessResult result = Subprocess::run(options);
        EXPECT_TRUE(result.succeeded()) << result.error.toStdString();
    }

    // A click into the part of the window that shows on the screen.
    void click(xcb_window_t window)
    {
        const QRect shown = probe->frameOf(window).intersected(QRect(0, 0, 1280, 1024));
        XTestClient().click(shown.center().x(), shown.center().y());
    }

    void close(xcb_window_t window) { probe->request(window, "_NET_CLOSE_WINDOW", { 0, 2 }); }

    NotingSession* noting = nullptr;
    std::unique_ptr<WindowHelpers> own;
    QList<qint32> pids;
    RecordingShell shell;
    InstalledShell installed { shell };
};

// Four columns of half the width, the third focused: the first is out of view
// and parked, the second shows its right part. A click on that part makes it
// the focus, centred, and brings the first into view without giving it the
// focus.
TEST_F(X11FocusTest, AClickOnAPartlyShownColumnKeepsItFocusedAndCentred)
{
    const QList<xcb_window_t> strip = tile(4);
    ASSERT_EQ(strip.size(), 4);
    while (focus() != strip[2])
        session->perform(strip.indexOf(focus()) < 2 ? QStringLiteral("focus right") : QStringLiteral("focus left"));
    QString problem;
    ASSERT_TRUE(settlesOn(strip[2], &problem)) << problem.toStdString();
    ASSERT_TRUE(probe->hidden(strip[0]));
    ASSERT_LT(probe->frameOf(strip[1]).left(), 0);

    click(strip[1]);
    EXPECT_TRUE(settlesOn(strip[1], &problem)) << problem.toStdString();
    EXPECT_EQ(probe->frameOf(strip[1]).left(), 329);
    EXPECT_FALSE(probe->hidden(strip[0]));
}

// A window the user brings forward while the windows of a pass still slide keeps
// the focus: the end of that pass does not raise the layout's focus over it.
TEST_F(X11FocusTest, AWindowActivatedWhileAPassSlidesKeepsTheFocus)
{
    const QList<xcb_window_t> strip = tile(3);
    ASSERT_EQ(strip.size(), 3);
    while (focus() != strip[0])
        session->perform(QStringLiteral("focus left"));
    QString problem;
    ASSERT_TRUE(settlesOn(strip[0], &problem)) << problem.toStdString();
    // The windows slide as they do by default.
    TilingPrefs::tilingNoMotion.set(false);

    // The first two columns change places and slide there; meanwhile the
    // second window is activated from outside, as a click or a program does.
    session->perform(QStringLiteral("move-column right"));
    wmctrlActivate(strip[1]);
    EXPECT_TRUE(settlesOn(strip[1], &problem)) << problem.toStdString();
    EXPECT_EQ(columns().indexOf(strip[0]), 1);
}

// Closing the focused column hands the focus to the column that takes its
// place, on the server too, whatever window the window manager would pick.
TEST_F(X11FocusTest, ClosingTheFocusedWindowLeavesItsNeighbourFocused)
{
    const QList<xcb_window_t> strip = tile(4);
    ASSERT_EQ(strip.size(), 4);
    while (focus() != strip[1])
        session->perform(strip.indexOf(focus()) < 1 ? QStringLiteral("focus right") : QStringLiteral("focus left"));
    QString problem;
    ASSERT_TRUE(settlesOn(strip[1], &problem)) << problem.toStdString();

    close(strip[1]);
    EXPECT_TRUE(settlesOn(strip[2], &problem)) << problem.toStdString();
    EXPECT_EQ(session->windows.size(), 3);

    // The last column: its left neighbour takes over.
    while (focus() != strip[3])
        session->perform(QStringLiteral("focus right"));
    ASSERT_TRUE(settlesOn(strip[3], &problem)) << problem.toStdString();
    close(strip[3]);
    EXPECT_TRUE(settlesOn(strip[2], &problem)) << problem.toStdString();
}

// wmctrl activates a parked window: it comes into view and keeps the focus.
TEST_F(X11FocusTest, AParkedWindowActivatedFromOutsideComesIntoViewAndStaysFocused)
{
    const QList<xcb_window_t> strip = tile(4);
    ASSERT_EQ(strip.size(), 4);
    while (focus() != strip[3])
        session->perform(QStringLiteral("focus right"));
    QString problem;
    ASSERT_TRUE(settlesOn(strip[3], &problem)) << problem.toStdString();
    ASSERT_TRUE(probe->hidden(strip[0]));

    wmctrlActivate(strip[0]);
    EXPECT_TRUE(settlesOn(strip[0], &problem)) << problem.toStdString();
    EXPECT_EQ(probe->frameOf(strip[0]).left(), 12);
}

// A window the user minimised stays so while the layout changes around it;
// once a focus command picks it, it shows in its place of the new layout.
TEST_F(X11FocusTest, AWindowTheUserMinimisedShowsInItsPlaceWhenFocused)
{
    const QList<xcb_window_t> strip = tile(3);
    ASSERT_EQ(strip.size(), 3);
    while (focus() != strip[1])
        session->perform(strip.indexOf(focus()) < 1 ? QStringLiteral("focus right") : QStringLiteral("focus left"));
    QString problem;
    ASSERT_TRUE(settlesOn(strip[1], &problem)) << problem.toStdString();
    const QRect before = probe->frameOf(strip[2]);

    // Minimised as a user does it (the window manager's iconify request).
    probe->request(strip[2], "WM_CHANGE_STATE", { 3 });
    ASSERT_TRUE(eventually([&] { return probe->hidden(strip[2]); }));
    session->perform(QStringLiteral("set-workspace-layout rows"));
    ASSERT_TRUE(eventually([&] { return probe->frameOf(strip[1]).left() == 12; }));
    EXPECT_TRUE(probe->hidden(strip[2])) << "the user's minimised window stays minimised";

    session->perform(QStringLiteral("focus down"));
    ASSERT_EQ(focus(), strip[2]);
    ASSERT_TRUE(eventually([&] { return !probe->hidden(strip[2]); }));
    EXPECT_NE(probe->frameOf(strip[2]), before);
    EXPECT_TRUE(settlesOn(strip[2], &problem)) << problem.toStdString();
}

// Random steps as a user makes them: hot keys, clicks, activations from
// outside, closing the focused window and opening new ones. After each the
// focus is on the window that step chose, on the server and in the layout.
TEST_F(X11FocusTest, RandomStepsNeverLeaveTheFocusElsewhere)
{
    routeHotKeys();
    QList<xcb_window_t> strip = tile(4);
    ASSERT_EQ(strip.size(), 4);
    QString problem;
    ASSERT_TRUE(settlesOn(focus(), &problem)) << problem.toStdString();

    const unsigned seed = std::random_device {}();
    std::mt19937 random(seed);
    XTestClient keys;
    QStringList steps;
    for (int step = 0; step < 50; ++step) {
        strip = columns();
        const xcb_window_t focused = focus();
        const int kind = int(random() % 5);
        const xcb_window_t any = strip[int(random() % strip.size())];
        xcb_window_t chosen = 0;
        if (kind == 0) {
            const bool right = random() % 2;
            const int before = int(noting->performed.size());
            keys.chord({ XK_Alt_L }, right ? XK_Right : XK_Left);
            ASSERT_TRUE(eventually([&] { return noting->performed.size() > before; })) << "the hot key got lost";
            chosen = xcb_window_t(noting->chosen.value_or(0));
            steps.append(right ? QStringLiteral("⌥→") : QStringLiteral("⌥←"));
        } else if (kind == 1) {
            wmctrlActivate(any);
            chosen = any;
            steps.append(QStringLiteral("wmctrl -a %1").arg(strip.indexOf(any)));
        } else if (kind == 2 && !probe->hidden(any)) {
            click(any);
            chosen = any;
            steps.append(QStringLiteral("click %1").arg(strip.indexOf(any)));
        } else if (kind == 3 && strip.size() > 2) {
            const int at = int(strip.indexOf(focused));
            strip.removeAt(at);
            chosen = strip[std::min(at, int(strip.size()) - 1)];
            close(focused);
            ASSERT_TRUE(eventually([&] { return !session->windows.contains(focused); }));
            steps.append(QStringLiteral("close %1").arg(at));
        } else if (kind == 4 && strip.size() < 6) {
            chosen = open(QStringLiteral("Neu %1").arg(step));
            ASSERT_TRUE(eventually([&] { return session->windows.contains(chosen); }));
            steps.append(QStringLiteral("open"));
        } else {
            continue;
        }
        ASSERT_TRUE(settlesOn(chosen, &problem))
            << "seed " << seed << ", after " << steps.join(", ").toStdString() << ": " << problem.toStdString();
    }
}

// Windows that never take the keyboard (clocks, eyes): "--wm focus" moves the
// layout's focus onto one, and there it stays; its neighbours stay placed.
TEST_F(X11FocusTest, AWindowWithoutInputFocusCanBeTheFocus)
{
    TilingPrefs::tilingCLI.set(true);
    const QList<xcb_window_t> opened = { open(QStringLiteral("Eins")),
        open(QStringLiteral("Uhr"), { QStringLiteral("--no-input") }), open(QStringLiteral("Drei")) };
    ASSERT_TRUE(eventually([&] { return probe->settled(); }));
    session->start();
    ASSERT_TRUE(eventually([&] { return session->live() && columns().size() == 3 && placedAsModel(); }));
    const xcb_window_t clock = opened[1];
    const QList<xcb_window_t> strip = columns();
    const int at = int(strip.indexOf(clock));
    ASSERT_GE(at, 0) << "a window without input focus is tiled all the same";
    // Focus the column left of the clock, or right of it when it is the first.
    const xcb_window_t start = strip[at > 0 ? at - 1 : at + 1];
    // An activation of the window that has the keyboard already changes nothing
    // the layout could follow (a busy window manager may not have given the
    // newest window the focus): the other one is activated first. The start's
    // own pass may still raise the layout's focus just after an activation; a
    // second activation of the same window is then the user trying again.
    QString problem;
    const auto activate = [&](xcb_window_t window) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            wmctrlActivate(window);
            if (settlesOn(window, &problem))
                return true;
        }
        return false;
    };
    if (probe->active() == start) {
        const xcb_window_t other = strip[at > 0 ? (at + 1) % 3 : at + 2];
        ASSERT_TRUE(activate(other)) << problem.toStdString();
    }
    ASSERT_TRUE(activate(start)) << problem.toStdString();

    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
    options.arguments = { QStringLiteral("--wm"), QStringLiteral("focus"),
        at > 0 ? QStringLiteral("right") : QStringLiteral("left") };
    options.input = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 20;
    auto reply = std::async(std::launch::async, [options] { return Subprocess::run(options); });
    ASSERT_TRUE(eventually([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(reply.get().output.trimmed(), QByteArray("queued"));

    ASSERT_TRUE(eventually([&] { return focus() == clock && placedAsModel(&problem); })) << problem.toStdString();
    // The server cannot give it the keyboard; the layout keeps it all the same.
    waitUntil([] { return false; }, 1.0);
    EXPECT_EQ(focus(), clock);
    EXPECT_TRUE(placedAsModel(&problem)) << problem.toStdString();
}

} // namespace
