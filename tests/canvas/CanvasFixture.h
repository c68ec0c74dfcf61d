#pragma once

// The canvas desktop on the sim backends: one 1440 x 900 display below a
// 25-point menu bar, the "canvas" plug-in on, and windows that exist in both the
// window server's list and the accessibility tree, as those of a real
// application do.
#include "base/Queues.h"
#include "canvas/CanvasDesktop.h"
#include "platform/Accessibility.h"
#include "platform/Screens.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"
#include "windows/WindowInfo.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <ostream>

inline void PrintTo(const QRectF& r, std::ostream* out)
{
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

struct SimWindow {
    qint64 number = 0;
    qint32 pid = 0;
    AXElement element;
    QRectF frame;
};

inline ScreenInfo mainScreen()
{
    return ScreenInfo { QStringLiteral("Eingebaut"), QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) };
}

inline void canvasPlugin(bool on)
{
    editRegistry([on](Plugins::Tables& tables) {
        if (!on) {
            tables.active.remove(QStringLiteral("canvas"));
            return;
        }
        PluginInfo info;
        info.id = QStringLiteral("canvas");
        info.name = QStringLiteral("Canvas");
        tables.active.insert(info.id, info);
    });
}

class CanvasFixture : public ::testing::Test {
protected:
    CanvasFixture()
    {
        clearGlobalRegistry();
        canvasPlugin(true);
        simScreens().setScreens({ mainScreen() });
        simScreens().setMouseLocation(QPointF(700, 400));
    }
    ~CanvasFixture() override
    {
        if (desktop)
            desktop->stop(true);
        desktop.reset();
        WindowInfo::access().drain();
        drainEvents();
        clearGlobalRegistry();
    }

    RunningApp app(qint32 pid, const QString& name)
    {
        RunningApp a;
        a.pid = pid;
        a.name = name;
        a.bundleId = QStringLiteral("com.example.") + name;
        simWorkspace().addApp(a);
        return a;
    }

    // A window behind the ones made so far.
    SimWindow window(qint32 pid, const QString& title, const QRectF& frame)
    {
        SimWindow w;
        w.number = nextNumber++;
        w.pid = pid;
        w.frame = frame;
        simWindowServer().addWindow(pid, quint32(w.number), title, frame);
        w.element = simAccessibility().addWindow(pid, title, frame);
        return w;
    }

    // Until the worker, the window queue and the main thread have nothing left.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            desktop->worker().drain();
            WindowInfo::access().drain();
            drainEvents();
        }
    }
    // Moves the clock on and lets what falls due run to its end.
    void advance(double seconds)
    {
        env.clock().advance(seconds);
        settle();
    }
    void start(bool arranging = false)
    {
        desktop->start(std::nullopt, arranging);
        settle();
        ASSERT_TRUE(desktop->running) << desktop->message.toStdString();
    }
    // The projection that is due, with its batch carried out.
    void project()
    {
        advance(0);
        advance(CanvasDesktop::frameInterval);
    }

    static QRectF frameOf(const SimWindow& w) { return simAccessibility().frameOf(w.element); }
    static void moveByUser(const SimWindow& w, const QPointF& to)
    {
        simAccessibility().put(w.element, AX::position, to);
        simAccessibility().notify(w.element, AX::moved);
    }
    static bool minimized(const SimWindow& w)
    {
        const AXValue value = simAccessibility().attribute(w.element, AX::minimized);
        return std::holds_alternative<bool>(value) && std::get<bool>(value);
    }
    // The frame writes to one window since the log was last cleared, in order:
    // "AXPosition (x,y)", "AXSize (w,h)".
    static QStringList writes(const SimWindow& w)
    {
        QStringList list;
        const QString prefix = QStringLiteral("set %1 ").arg(describe(AXValue(w.element)));
        for (const QString& line : simAccessibility().log())
            if (line.startsWith(prefix) && !line.contains(AX::minimized))
                list.append(line.mid(prefix.size()));
        return list;
    }

    TestEnv env;
    qint64 nextNumber = 100;
    std::unique_ptr<CanvasDesktop> desktop = std::make_unique<CanvasDesktop>();
};
