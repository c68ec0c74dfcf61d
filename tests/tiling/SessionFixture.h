#pragma once

// A tiling session on the sim backends: one 1440 x 900 display below a menu bar,
// the "tiling" plug-in on, and windows that exist in both the window server's
// list and the accessibility tree, as those of a real application do.
#include "base/Queues.h"
#include "platform/Accessibility.h"
#include "platform/Screens.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"
#include "tiling/TilingPrefs.h"
#include "tiling/TilingSession.h"
#include "windows/WindowInfo.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

struct SimWindow {
    quint32 number = 0;
    AXElement element;
    QRectF frame;
};

inline ScreenInfo mainScreen()
{
    return ScreenInfo { QStringLiteral("Eingebaut"), QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) };
}

inline void tilingPlugin(bool on)
{
    editRegistry([on](Plugins::Tables& tables) {
        if (!on) {
            tables.active.remove(QStringLiteral("tiling"));
            return;
        }
        PluginInfo info;
        info.id = QStringLiteral("tiling");
        info.name = QStringLiteral("Fenster");
        tables.active.insert(info.id, info);
    });
}

class SessionFixture : public ::testing::Test {
protected:
    SessionFixture()
    {
        clearGlobalRegistry();
        tilingPlugin(true);
        simScreens().setScreens({ mainScreen() });
        simScreens().setMouseLocation(QPointF(700, 400));
        // Sliding sleeps on the worker; the tests that are about it switch it on.
        TilingPrefs::tilingNoMotion.set(true);
    }
    ~SessionFixture() override
    {
        if (session)
            session->stop(true);
        session.reset();
        WindowInfo::access().drain();
        drainEvents();
        clearGlobalRegistry();
    }

    RunningApp app(qint32 pid, const QString& bundleId, bool regular = true)
    {
        RunningApp a;
        a.pid = pid;
        a.name = bundleId.section(QLatin1Char('.'), -1);
        a.bundleId = bundleId;
        a.regular = regular;
        simWorkspace().addApp(a);
        return a;
    }

    // A window behind the ones made so far.
    SimWindow window(qint32 pid, const QString& title, const QRectF& frame)
    {
        SimWindow w;
        w.number = nextNumber++;
        w.frame = frame;
        simWindowServer().addWindow(pid, w.number, title, frame);
        w.element = simAccessibility().addWindow(pid, title, frame);
        return w;
    }
    // Windows of 600 x 400 points a little apart, each its own title.
    QList<SimWindow> windows(qint32 pid, int count, double x = 40)
    {
        QList<SimWindow> made;
        for (int i = 0; i < count; ++i)
            made.append(
                window(pid, QStringLiteral("Fenster %1").arg(nextNumber), QRectF(x + 30 * i, 60 + 20 * i, 600, 400)));
        return made;
    }

    // Until the worker, the window queue and the main thread have nothing left.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            session->worker().drain();
            WindowInfo::access().drain();
            drainEvents();
        }
    }
    void startTiling()
    {
        session->start();
        settle();
        ASSERT_TRUE(session->live()) << session->message().toStdString();
    }
    void perform(const QString& command)
    {
        session->perform(command);
        settle();
    }

    static QRectF frameOf(const SimWindow& w) { return simAccessibility().frameOf(w.element); }
    static bool minimized(const SimWindow& w)
    {
        const AXValue value = simAccessibility().attribute(w.element, AX::minimized);
        return std::holds_alternative<bool>(value) && std::get<bool>(value);
    }
    // The writes that move or park windows since the log was last cleared.
    static int moves(const QString& attribute = QString())
    {
        int n = 0;
        for (const QString& line : simAccessibility().log()) {
            if (!line.startsWith(QStringLiteral("set ")))
                continue;
            const QString name = line.section(QLatin1Char(' '), 2, 2);
            const bool counted = attribute.isEmpty()
                ? (name == AX::position || name == AX::size || name == AX::minimized)
                : name == attribute;
            n += counted;
        }
        return n;
    }
    static int writes(const SimWindow& w, const QString& attribute)
    {
        const QString prefix = QStringLiteral("set %1 %2 ").arg(w.element.ref).arg(attribute);
        return simAccessibility().count(prefix);
    }
    const TilingStrip& space(int index, int display = 0) const { return session->layouts[display].spaces[index]; }

    TestEnv env;
    quint32 nextNumber = 100;
    std::unique_ptr<TilingSession> session = std::make_unique<TilingSession>();
};
