// Dock windows on a real X display with a window manager (Xvfb with openbox) that
// grow in the same turn they were shown stand where the program put them and as
// large, on the screen and in the program's own idea of them: a stack whose
// listing was at hand at once must not shrink back to its first, small frame.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"

#include <QFile>
#include <QHash>
#include <QRect>

#include <gtest/gtest.h>

namespace {

QRect rectOf(const QList<QByteArray>& f, int from)
{
    return QRect(f[from].toInt(), f[from + 1].toInt(), f[from + 2].toInt(), f[from + 3].toInt());
}

} // namespace

TEST(DockWindowPlace, AWindowGrownAsItShowsKeepsItsLargeFrame)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    const QString report = env.path("place.log");
    constexpr int count = 40;
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_PLACE_HELPER);
    options.arguments = { report, QString::number(count) };
    options.environment = env.programEnvironment({ "DISPLAY=" + x11.display(), "QT_QPA_PLATFORM=xcb" });
    options.input = options.output = options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 120;
    Subprocess helper(options);
    helper.start();

    struct Window {
        xcb_window_t id = 0;
        QRect asked, held;
    };
    QHash<int, Window> windows;
    const auto read = [&] {
        QFile file(report);
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 7 && f[0] == "window") {
                windows[f[1].toInt()].id = xcb_window_t(f[2].toULongLong());
                windows[f[1].toInt()].asked = rectOf(f, 3);
            } else if (f.size() == 6 && f[0] == "qt") {
                windows[f[1].toInt()].held = rectOf(f, 2);
            }
        }
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            read();
            return windows.size() == count;
        },
        60))
        << "the helper made " << windows.size() << " windows";

    XProbe probe;
    const auto off = [&] {
        read();
        QStringList wrong;
        for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
            const QRect server = probe.viewable(it->id) ? probe.clientRect(it->id) : QRect();
            if (server != it->asked || it->held != it->asked)
                wrong << QStringLiteral("window %1: asked %2,%3 %4×%5, on the screen %6,%7 %8×%9, held %10×%11")
                             .arg(it.key())
                             .arg(it->asked.x())
                             .arg(it->asked.y())
                             .arg(it->asked.width())
                             .arg(it->asked.height())
                             .arg(server.x())
                             .arg(server.y())
                             .arg(server.width())
                             .arg(server.height())
                             .arg(it->held.width())
                             .arg(it->held.height());
        }
        return wrong;
    };
    QStringList wrong;
    EXPECT_TRUE(waitUntil(
        [&] {
            wrong = off();
            return wrong.isEmpty();
        },
        20))
        << wrong.join('\n').toStdString();

    helper.kill();
    helper.wait();
}
