// The pinned search bar on a real X display (Xvfb with openbox): a helper
// program shows it over the sim platform's Dock, and the test reads its window
// back from the X server, clicks into its field and types through XTest.
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockProgram.h"

#include <QDir>
#include <QImage>
#include <QRect>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace {

class PinX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
        // Over the sim platform's Dock.
        helper.start(env, x11.display(), QStringLiteral(DELVANE_PIN_HELPER), {}, "pin.log", { "DELVANE_PLATFORM=sim" });
    }
    void TearDown() override
    {
        helper.stop();
        x11.stop();
    }

    // The fields of the last line that starts with `name`.
    QList<QByteArray> line(const QByteArray& name) const
    {
        QList<QByteArray> found;
        for (const QByteArray& text : helper.lines())
            if (text.startsWith(name + ' '))
                found = text.split(' ');
        return found;
    }
    static QRect rect(const QList<QByteArray>& f, int from)
    {
        if (f.size() < from + 4)
            return {};
        return QRect(f[from].toInt(), f[from + 1].toInt(), f[from + 2].toInt(), f[from + 3].toInt());
    }

    TestEnv env;
    X11Session x11;
    DockProgram helper;
};

TEST_F(PinX11Test, TheBarLiesOverTheDockAndTakesTyping)
{
    ASSERT_TRUE(waitUntil([&] { return !line("field").isEmpty(); }, 30));
    const QRect dock = rect(line("dock"), 1);
    const QList<QByteArray> barLine = line("bar");
    ASSERT_EQ(barLine.size(), 6);
    const xcb_window_t bar = barLine[1].toUInt();
    const QRect frame = rect(barLine, 2);

    // The bar's window shows where the controller put it: over the Dock's gap,
    // left of its right end and within its height.
    XProbe probe;
    ASSERT_TRUE(waitUntil([&] { return probe.viewable(bar) && probe.clientRect(bar) == frame; }, 30))
        << "bar at " << probe.clientRect(bar).x() << "," << probe.clientRect(bar).y();
    EXPECT_TRUE(dock.contains(frame)) << "the bar lies inside the Dock's frame";
    // At least a tile unit ((70 - 7) × 0.78) before the Dock's end, where the Trash stands.
    EXPECT_LE(frame.right(), dock.right() - 49);
    EXPECT_GE(frame.height(), 22);

    // A click into the field, then typing: the launcher's query.
    const QRect field = rect(line("field"), 1);
    XTestClient input;
    // The pointer rests on the field before the press, as a hand's would (a press
    // in the same instant as the pointer's entry can be taken by the window
    // manager's grab, and the field would not take the focus from it).
    input.move(field.center().x(), field.center().y());
    input.click(field.center().x(), field.center().y());
    // One click: a second one would be a double click that selects what is typed.
    ASSERT_TRUE(waitUntil([&] { return probe.active() == bar; }, 30));
    for (const xcb_keysym_t key : { xcb_keysym_t(XK_a), xcb_keysym_t(XK_b), xcb_keysym_t(XK_c) })
        input.chord({}, key);
    ASSERT_TRUE(waitUntil(
        [&] {
            return line("query") == QList<QByteArray> { "query", "abc" };
        },
        30))
        << line("query").join(' ').toStdString();

    // What the X server shows once the typed text is drawn: the same picture twice.
    const QRect area = dock.adjusted(-10, -20, 10, 10).intersected(QRect(0, 0, 1280, 1024));
    QImage shot;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage now = screenImage(area);
            const bool settled = !now.isNull() && now == shot;
            shot = now;
            return settled;
        },
        30));
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/PinX11Test.TheBarOverTheDock.png"));
}

} // namespace
