#pragma once

// The dock's tests on an X display of their own, with the dock's helper program
// (tests/dock/helper/dockhelper.cc, DELVANE_DOCK_HELPER of the dock's test
// program) and what it prints.
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/dock/DockProgram.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

// What the helper printed of its strip until now.
struct StripReport {
    struct Slot {
        QString key;
        QRect rect; // as high as the strip
    };

    uint32_t panel = 0; // the strip's window
    uint32_t edge = 0; // its auto-hide edge's window
    QRect frame; // empty until reported
    QList<Slot> slots; // every slot line, in the order printed
    QMap<QString, QRect> tiles; // the application tiles by key
    QString settings; // the file of the settings store

    // The slots by key, from the last line of each.
    QMap<QString, QRect> slotRects() const
    {
        QMap<QString, QRect> rects;
        for (const Slot& slot : slots)
            rects.insert(slot.key, slot.rect);
        return rects;
    }
};

inline StripReport readStrip(const QList<QByteArray>& lines)
{
    StripReport report;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 7 && f[0] == "strip") {
            report.panel = f[1].toUInt();
            report.edge = f[2].toUInt();
            report.frame = QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt());
        } else if (f.size() >= 4 && f[0] == "slot") {
            report.slots.append({ QString::fromUtf8(f.mid(3).join(' ')),
                QRect(f[1].toInt(), report.frame.y(), f[2].toInt(), report.frame.height()) });
        } else if (f.size() == 7 && f[0] == "tile") {
            report.tiles.insert(QString::fromUtf8(f[6]), QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()));
        } else if (f.size() == 2 && f[0] == "settings") {
            report.settings = QString::fromUtf8(f[1]);
        }
    }
    return report;
}

class DockOnDisplay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x11.start()) << x11.problem().toStdString(); }
    void TearDown() override
    {
        dock.stop();
        x11.stop();
    }

    QList<QByteArray> lines() const { return dock.lines(); }
    // What the helper reported of its strip once it said "ready"; nothing before.
    std::optional<StripReport> readyStrip() const
    {
        const QList<QByteArray> all = lines();
        if (!all.contains("ready"))
            return std::nullopt;
        return readStrip(all);
    }

    // Starts the helper with `arguments` (the look, then the kept entries) and
    // waits until it is ready and the X server shows its strip where it reported
    // it: only then does a press reach it. `strip`: what it reported.
    bool showStrip(
        const QStringList& arguments, const QString& logName, const QStringList& environment, StripReport& strip)
    {
        dock.start(env, x11.display(), QStringLiteral(DELVANE_DOCK_HELPER), arguments, logName, environment);
        XProbe shown;
        return waitUntil(
                   [&] {
                       const std::optional<StripReport> ready = readyStrip();
                       if (ready)
                           strip = *ready;
                       return ready && !strip.frame.isEmpty();
                   },
                   30)
            // The program reports its strip as it asks for it.
            && waitUntil(
                [&] { return shown.viewable(strip.panel) && shown.clientRect(strip.panel) == strip.frame; }, 30);
    }

    // A desktop entry `id` in the test's home that runs `exec`, with the icon file
    // `icon` where one is given; its path.
    QString entry(
        const QString& id, const QString& name, const QByteArray& exec = "true", const QByteArray& icon = {}) const
    {
        const QString path = ".local/share/applications/" + id + ".desktop";
        env.write(path,
            "[Desktop Entry]\nType=Application\nName=" + name.toUtf8()
                + (icon.isEmpty() ? QByteArray() : "\nIcon=" + icon) + "\nExec=" + exec + "\n");
        return env.path(path);
    }

    TestEnv env;
    X11Session x11;
    DockProgram dock;
};
