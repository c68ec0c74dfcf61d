// The own dock switched on and off in the running program on a real X display
// (Xvfb with openbox, no compositor), and the launcher driven from the dock's
// search field: clicked and typed into through XTest, read back from the X server
// and from the program's reports.
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockProgram.h"

#include <QDir>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class DockSearchX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
        // The "dock" plug-in installed from the catalogue, and two applications.
        installFromCatalogue(env, "dock.delvane");
        for (const char* name : { "Rechner", "Rechnungen" })
            env.write(QStringLiteral(".local/share/applications/delvane-%1.desktop").arg(name).toLower(),
                QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" DELVANE_WINDOW_HELPER " "
                    + name + " 300x200\n");
        program.startTakingCommands(env, x11.display(), QStringLiteral(DELVANE_DOCK_APP_HELPER), "dock-app.log", 180);
    }
    void TearDown() override
    {
        program.stop();
        x11.stop();
    }

    QString field(const QString& name) const { return program.field(name); }
    void send(const char* line) { program.send(line); }
    // What the screen shows in a rectangle.
    static QImage capture(const QRect& r) { return screenImage(r); }
    std::string last() const
    {
        QStringList parts;
        for (const char* name : { "mode", "warning", "strips", "input", "field", "panel", "query", "rows", "focus" })
            parts << QString::fromLatin1(name) + "=" + field(QString::fromLatin1(name));
        return parts.join(QStringLiteral("  ")).toStdString();
    }

    TestEnv env;
    X11Session x11;
    DockProgram program;
};

TEST_F(DockSearchX11Test, TheDockComesAndGoesAndItsFieldDrivesTheLauncher)
{
    XProbe probe;
    ASSERT_TRUE(waitUntil([&] { return field("panel") == "shown"; }, 30)) << last();
    EXPECT_EQ(field("mode"), "Apple");
    EXPECT_EQ(field("strips"), "0");

    // Turned on: the strip shows as a dock window.
    send("on");
    ASSERT_TRUE(waitUntil([&] { return field("mode") == "Delvane" && field("strips") == "1"; }, 30)) << last();
    const xcb_window_t strip = field("strip").toUInt();
    ASSERT_TRUE(waitUntil([&] { return probe.managed(strip) && probe.viewable(strip); }, 30));
    const std::vector<uint32_t> type = probe.property(strip, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
    ASSERT_FALSE(type.empty());
    EXPECT_EQ(type.front(), probe.atom("_NET_WM_WINDOW_TYPE_DOCK"));
    // The window manager carries out the strip's last placing before the click
    // (the program may place the strip again meanwhile: the last one counts).
    EXPECT_TRUE(waitUntil([&] { return probe.clientRect(strip) == fieldRect(field("stripframe")); }, 30))
        << probe.clientRect(strip).x() << "," << probe.clientRect(strip).y() << " " << probe.clientRect(strip).width()
        << "x" << probe.clientRect(strip).height();

    // A click on the collapsed search opens the field, and the launcher shows
    // above the strip.
    const QRect search = fieldRect(field("search"));
    ASSERT_FALSE(search.isEmpty()) << last();
    XTestClient input;
    input.click(search.center().x(), search.center().y());
    ASSERT_TRUE(waitUntil([&] { return field("input") == "1" && field("panel") == "shown"; }, 30)) << last();
    EXPECT_EQ(field("field"), "");
    ASSERT_TRUE(waitUntil([&] { return field("focus") == "ShelfSearch"; }, 30)) << last();
    const QRect panel = fieldRect(field("panelframe"));
    const QRect opened = fieldRect(field("stripframe"));
    EXPECT_EQ(panel.bottom() + 1, opened.top() - 15) << "the launcher sits 15 points above the dock";
    const QRect openedSearch = fieldRect(field("search"));
    EXPECT_LE(std::abs(panel.center().x() - openedSearch.center().x()), 1) << "centred over the field";

    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    const QRect area = panel.united(opened).adjusted(-10, -10, 10, 10).intersected(QRect(0, 0, 1280, 1024));
    const QImage before = capture(area);
    ASSERT_FALSE(before.isNull());

    // Typed through the X server, the keys reach the dock's field, whose text is
    // the launcher's query: the launcher lists the matching applications.
    for (const xcb_keysym_t key : { xcb_keysym_t(XK_R), xcb_keysym_t(XK_e), xcb_keysym_t(XK_c), xcb_keysym_t(XK_h) }) {
        if (key == XK_R)
            input.chord({ XK_Shift_L }, XK_r);
        else
            input.chord({}, key);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return field("query") == "Rech" && field("field") == "Rech"
                && field("rows").split(QLatin1Char('|')).contains(QStringLiteral("Rechnungen"));
        },
        30))
        << last();
    EXPECT_TRUE(field("rows").split(QLatin1Char('|')).contains(QStringLiteral("Rechner"))) << last();

    // What the X server shows once the launcher has drawn its rows above the dock:
    // another picture than before the typing, the same twice in a row.
    QImage shot;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage now = capture(area);
            const bool settled = !now.isNull() && now != before && now == shot;
            shot = now;
            return settled;
        },
        30));
    EXPECT_TRUE(shot.save(folder + "/DockSearchX11Test.TheLauncherAboveTheDock.png"));

    // Turned off: the strip goes. The switch settles first, so the request is
    // repeated until it is taken.
    ASSERT_TRUE(waitUntil(
        [&] {
            send("off");
            return waitUntil([&] { return field("mode") == "Apple"; }, 1);
        },
        30))
        << last();
    EXPECT_EQ(field("strips"), "0");
    EXPECT_EQ(field("input"), "0");
    ASSERT_TRUE(waitUntil([&] { return !probe.exists(strip) || !probe.viewable(strip); }, 30));
}

} // namespace
