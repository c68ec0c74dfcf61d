#pragma once

// A tiling session on a real X server with a window manager (Xvfb, openbox, one
// 1280 x 1024 screen), the real backends, real time, and window helpers of our
// own; and what the server says of the windows, read past the code under test.
#include "SessionFixture.h"
#include "support/WindowHelpers.h"
#include "support/X11Session.h"
#include "support/XProbe.h"

#include "platform/Platform.h"

#include <QMap>

#include <algorithm>
#include <functional>
#include <memory>

class X11TilingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.start(true, 1280, 1024)) << x11.problem().toStdString();
        probe = std::make_unique<XProbe>();
        platform().setBackend(Backend::Real);
        // Real time: the rescans and focus passes wait on timers.
        setClock(nullptr);
        simScreens().setScreens({ ScreenInfo { "Xvfb", QRectF(0, 0, 1280, 1024), QRectF(0, 0, 1280, 1024) } });
        simScreens().setMouseLocation(QPointF(600, 500));
        clearGlobalRegistry();
        tilingPlugin(true);
        TilingPrefs::tilingNoMotion.set(true);
        session = std::make_unique<TilingSession>();
    }

    void TearDown() override
    {
        if (session)
            session->stop(true);
        session.reset();
        helpers.stopAll();
        WindowInfo::access().drain();
        drainEvents();
        clearGlobalRegistry();
        platform().setBackend(Backend::Sim);
        probe.reset();
        x11.stop();
    }

    // Every managed window where the model puts it: at its frame when it has
    // one in view, parked (hidden) otherwise.
    bool placedAsModel(QString* problem = nullptr)
    {
        drainEvents();
        QHash<qint64, QRectF> targets;
        for (int i = 0; i < session->displays.size(); ++i) {
            const QRectF area = session->layoutArea(i);
            const TilingFrames frames = session->layouts[i].frames(area, session->gap());
            for (auto it = frames.cbegin(); it != frames.cend(); ++it)
                if (it.value().intersected(area).width() > 12)
                    targets.insert(it.key(), it.value());
        }
        for (auto it = session->windows.cbegin(); it != session->windows.cend(); ++it) {
            const auto window = xcb_window_t(it.key());
            const auto target = targets.constFind(it.key());
            const bool hidden = probe->hidden(window);
            if (target == targets.cend()) {
                if (!hidden) {
                    if (problem)
                        *problem = QStringLiteral("%1 not parked").arg(window);
                    return false;
                }
                continue;
            }
            if (hidden || !near(probe->frameOf(window), target->toRect(), window)) {
                if (problem)
                    *problem = QStringLiteral("%1 at %2,%3 %4x%5, not %6,%7 %8x%9")
                                   .arg(window)
                                   .arg(probe->frameOf(window).x())
                                   .arg(probe->frameOf(window).y())
                                   .arg(probe->frameOf(window).width())
                                   .arg(probe->frameOf(window).height())
                                   .arg(target->x())
                                   .arg(target->y())
                                   .arg(target->width())
                                   .arg(target->height());
                return false;
            }
        }
        return true;
    }

    // Equal within the decorations: a window manager may round a size to what
    // the client allows, never by more than its frame.
    bool near(const QRect& actual, const QRect& expected, xcb_window_t window)
    {
        const std::vector<uint32_t> e = probe->extents(window);
        const int slack = int(std::max({ e[0], e[1], e[2], e[3] }));
        return std::abs(actual.x() - expected.x()) <= slack && std::abs(actual.y() - expected.y()) <= slack
            && std::abs(actual.width() - expected.width()) <= slack
            && std::abs(actual.height() - expected.height()) <= slack;
    }

    bool eventually(const std::function<bool()>& done, double seconds = 30) { return waitUntil(done, seconds); }

    QMap<xcb_window_t, QRect> framesOf(const QList<qint32>& pids)
    {
        QMap<xcb_window_t, QRect> frames;
        for (qint32 pid : pids)
            for (const auto& [owner, info] : WindowInfo::list(pid))
                frames.insert(xcb_window_t(*info.id), probe->frameOf(*info.id));
        return frames;
    }

    TestEnv env;
    X11Session x11;
    WindowHelpers helpers { QStringLiteral(DELVANE_WINDOW_HELPER) };
    std::unique_ptr<XProbe> probe;
    std::unique_ptr<TilingSession> session;
};
