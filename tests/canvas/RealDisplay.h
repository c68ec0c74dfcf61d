#pragma once

// The canvas on a real X server with a window manager (Xvfb, openbox), on the real
// backends: the display as the only screen, the "canvas" plug-in on, the helper
// client for windows of other programs, and real time for timers and captures.
#include "support/XProbe.h"

#include "base/Queues.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/sim/SimScreens.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"
#include "support/WindowHelpers.h"
#include "support/X11Session.h"
#include "windows/WindowInfo.h"

#include <gtest/gtest.h>

#include <memory>

class CanvasOnARealDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.start(true, 1280, 1024)) << x11.problem().toStdString();
        probe = std::make_unique<XProbe>();
        platform().setBackend(Backend::Real);
        setClock(nullptr);
        simScreens().setScreens({ ScreenInfo { "Xvfb", QRectF(0, 0, 1280, 1024), QRectF(0, 0, 1280, 1024) } });
        simScreens().setMouseLocation(QPointF(600, 500));
        clearGlobalRegistry();
        editRegistry([](Plugins::Tables& tables) {
            PluginInfo info;
            info.id = QStringLiteral("canvas");
            tables.active.insert(info.id, info);
        });
    }

    // After the test's own objects are gone.
    void TearDown() override
    {
        helpers.stopAll();
        WindowInfo::access().drain();
        drainEvents();
        clearGlobalRegistry();
        platform().setBackend(Backend::Sim);
        probe.reset();
        x11.stop();
    }

    // The helper started with `arguments` shows `count` windows, placed and
    // framed by the window manager; its pid, or 0.
    qint32 startHelper(const QStringList& arguments, int count)
    {
        const qint32 pid = helpers.start(arguments);
        const bool shown
            = waitUntil([&] { return int(WindowInfo::list(pid).size()) == count && probe->settled(); }, 30);
        return shown ? pid : 0;
    }

    TestEnv env;
    X11Session x11;
    WindowHelpers helpers { QStringLiteral(DELVANE_WINDOW_HELPER) };
    std::unique_ptr<XProbe> probe;
};
