// The information card on a real strip (Xvfb with openbox, pressed through
// XTest): the calendar application's tile, Super-clicked, opens its card with
// the next meeting of a calendar folder in the test's home.
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockOnDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace {

// Starts the dock as its own process on the test display, holds Super while clicking the calendar
// tile, and reads back what the dock prints. Both helpers scan that output for the newest line
// about a key, which here is the full path of the desktop file. The order matters: desktop file
// and calendar exist before the dock starts, the strip is read after `ready`, and the click waits
// for the panel's window.
class InfoCardX11Test : public DockOnDisplay {
protected:
    // The texts of the last card reported for `key`.
    std::optional<QStringList> card(const QString& key) const
    {
        // Later lines overwrite earlier ones, so the newest report wins; nullopt means none has
        // come yet. The space ending `head` keeps a key from matching a longer one that begins the
        // same.
        std::optional<QStringList> last;
        const QByteArray head = "card " + key.toUtf8() + ' ';
        for (const QByteArray& line : lines())
            if (line.startsWith(head))
                last = QString::fromUtf8(line.mid(head.size())).split(u'|');
        return last;
    }

    std::optional<QRect> widget(const QString& key) const
    {
        std::optional<QRect> last;
        for (const QByteArray& line : lines()) {
            const QList<QByteArray> f = line.split(' ');
            // Fields 1 to 4 are x, y, width and height, and field 7 is the key, hence at least 8
            // fields. Splitting at spaces means a key must not contain one.
            if (f.size() >= 8 && f[0] == "widget" && QString::fromUtf8(f[7]) == key)
                last = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
        }
        return last;
    }
};

TEST_F(InfoCardX11Test, TheCalendarTileShowsTheNextMeeting)
{
    const QString path = QStringLiteral(".local/share/applications/org.gnome.Calendar.desktop");
    env.write(
        path, "[Desktop Entry]\nType=Application\nName=Kalender\nExec=" DELVANE_WINDOW_HELPER " Kalender 300x200\n");
    const QString calendar = env.path(path);
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3 * 3600);
    const QByteArray stamp = start.toString("yyyyMMdd'T'HHmmss'Z'").toUtf8();
    const QByteArray end = start.addSecs(1800).toString("yyyyMMdd'T'HHmmss'Z'").toUtf8();
    env.write(QStringLiteral("Kalender/Arbeit.ics"),
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//"
        "EN\r\nBEGIN:VEVENT\r\nUID:sprint\r\nSUMMARY:Sprint-Planung\r\n"
        "DTSTART:"
            + stamp + "\r\nDTEND:" + end
            + "\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    dock.start(env, x11.display(), QStringLiteral(DELVANE_DOCK_HELPER), { "Segmented", calendar }, "dock.log",
        { "DELVANE_DOCK_CALENDAR=" + env.path("Kalender") });
    ASSERT_TRUE(waitUntil([&] { return lines().contains("ready"); }, 30));
    const StripReport strip = readStrip(lines());
    // A key without a tile yields a null rectangle, which the assertion below stops before its
    // centre is clicked.
    const QRect tile = strip.tiles.value(calendar);
    const uint32_t panel = strip.panel;
    ASSERT_FALSE(tile.isEmpty()) << "the calendar application has its tile";
    XProbe probe;
    ASSERT_TRUE(waitUntil([&] { return probe.managed(panel) && probe.viewable(panel) && probe.settled(); }, 30));
    XTestClient pointer;
    pointer.key(XK_Super_L, true);
    pointer.click(tile.center().x(), tile.center().y());
    pointer.key(XK_Super_L, false);
    // Both reports are needed, as both optionals are dereferenced below.
    ASSERT_TRUE(waitUntil([&] { return widget(calendar) && card(calendar); }, 30))
        << QByteArrayList(lines()).join('\n').toStdString();
    const QStringList texts = *card(calendar);
    ASSERT_GE(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_EQ(texts.at(0), "Sprint-Planung");
    const QString time = start.toLocalTime().toString("HH:mm");
    // Three hours ahead may be tomorrow, so just the end of the text is compared, in local time
    // although the file holds UTC.
    EXPECT_TRUE(texts.at(1).endsWith(time)) << texts.at(1).toStdString();
    const QRect frame = *widget(calendar);
    const QImage shot = screenImage(frame.adjusted(-tile.width(), -8, 8, 8), qPrintable(x11.display()));
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(shot.save(DELVANE_BUILD_DIR "/screenshots/InfoCardX11Test_calendar.png"));
}

} // namespace
