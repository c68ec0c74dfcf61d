// The own dock switched on and off in the running program on a real X display
// (Xvfb with openbox, no compositor), and the launcher driven from the dock's
// search field: clicked and typed into through XTest, read back from the X server
// and from the program's reports.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

QRect rectOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

// Copies a folder of the program's plug-in catalogue, as the store installs it.
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + "/" + name, to + "/" + name);
}

class DockSearchX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
        // The "dock" plug-in installed from the catalogue, and two applications.
        copyFolder(QStringLiteral(DELVANE_SOURCE_DIR "/resources/Catalog/dock.delvane"),
            env.path(".local/share/Delvane/Plugins/dock.delvane"));
        for (const char* name : { "Rechner", "Rechnungen" })
            env.write(QStringLiteral(".local/share/applications/delvane-%1.desktop").arg(name).toLower(),
                QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" DELVANE_WINDOW_HELPER " "
                    + name + " 300x200\n");
        log = env.path("dock-app.log");
        fd = ::open(log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_EQ(::pipe2(commands, O_CLOEXEC), 0);
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_DOCK_APP_HELPER);
        options.environment = env.programEnvironment(
            { "DISPLAY=" + x11.display(), "QT_QPA_PLATFORM=xcb", "DELVANE_PLATFORM=real", "LANG=C.UTF-8" });
        options.input = SubprocessOptions::Stream::Fd;
        options.inputFd = commands[0];
        options.output = SubprocessOptions::Stream::Fd;
        options.outputFd = fd;
        options.error = SubprocessOptions::Stream::Null;
        options.timeoutSeconds = 180;
        program = std::make_unique<Subprocess>(options);
        program->start();
        ::close(commands[0]);
        commands[0] = -1;
    }
    void TearDown() override
    {
        if (program) {
            program->kill();
            program->wait();
        }
        if (commands[1] >= 0)
            ::close(commands[1]);
        if (fd >= 0)
            ::close(fd);
        x11.stop();
    }

    QString field(const QString& name) const
    {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty())
            return {};
        for (const QString& part : lines.last().split(QLatin1Char('\t')))
            if (part.startsWith(name + QLatin1Char('=')))
                return part.mid(name.size() + 1);
        return {};
    }
    void send(const char* line)
    {
        const std::string text = std::string(line) + "\n";
        ASSERT_EQ(::write(commands[1], text.data(), text.size()), ssize_t(text.size()));
    }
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
    QString log;
    int fd = -1;
    int commands[2] = { -1, -1 };
    std::unique_ptr<Subprocess> program;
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
    const QRect stripFrame = rectOf(field("stripframe"));
    // The window manager carries out the strip's last placing before the click.
    EXPECT_TRUE(waitUntil([&] { return probe.clientRect(strip) == stripFrame; }, 30))
        << probe.clientRect(strip).x() << "," << probe.clientRect(strip).y() << " " << probe.clientRect(strip).width()
        << "x" << probe.clientRect(strip).height();

    // A click on the collapsed search opens the field, and the launcher shows
    // above the strip.
    const QRect search = rectOf(field("search"));
    ASSERT_FALSE(search.isEmpty()) << last();
    XTestClient input;
    input.click(search.center().x(), search.center().y());
    ASSERT_TRUE(waitUntil([&] { return field("input") == "1" && field("panel") == "shown"; }, 30)) << last();
    EXPECT_EQ(field("field"), "");
    ASSERT_TRUE(waitUntil([&] { return field("focus") == "ShelfSearch"; }, 30)) << last();
    const QRect panel = rectOf(field("panelframe"));
    const QRect opened = rectOf(field("stripframe"));
    EXPECT_EQ(panel.bottom() + 1, opened.top() - 15) << "the launcher sits 15 points above the dock";
    const QRect openedSearch = rectOf(field("search"));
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
