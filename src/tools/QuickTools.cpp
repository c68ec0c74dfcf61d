#include "tools/QuickTools.h"

#include "canvas/CanvasDesktop.h"
#include "base/Probe.h"
#include "plugins/Plugins.h"
#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "tiling/TilingSession.h"
#include "tools/FanSession.h"
#include "voice/VoiceController.h"

QuickTools::QuickTools()
    : desktop(std::make_unique<CanvasDesktop>())
    , canvas(std::make_unique<CanvasController>())
    , tiling(std::make_unique<TilingSession>())
    , voice(std::make_unique<VoiceController>())
    , fans(std::make_unique<FanSession>())
    , cleaner(std::make_unique<KeyboardCleaner>())
{
    // The canvas and tiling exclude each other: the canvas refuses to start while
    // tiling arranges windows.
    desktop->setTiling(tiling.get());
    probe::note(QStringLiteral("QuickTools"));
}

QuickTools::~QuickTools() = default;

void QuickTools::reconcile()
{
    probe::note(QStringLiteral("QuickTools.reconcile"));
    auto on = [](const char* id) { return plugins().enabled(QString::fromLatin1(id)); };
    // Each test reads the registry under its lock; the features are stopped after.
    if (!on("canvas") && desktop->running)
        desktop->stop(false);
    if (!on("tiling") && tiling->live)
        tiling->stop(false);
    if (!on("voice"))
        voice->cancel();
    if (!on("fans"))
        fans->stop();
    if (!on("cleaner"))
        cleaner->stop();
    if (!on("awake"))
        sleepAgain();
    clipboardPolling = on("clipboard") && pref().boolean(QStringLiteral("clipRecord"));
}

void QuickTools::awake(int minutes)
{
    probe::note(QStringLiteral("QuickTools.awake %1").arg(minutes));
    sleepAgain();
    awakeUntil = appClock().now() + minutes * 60.0;
    Q_EMIT changed();
}

void QuickTools::sleepAgain()
{
    probe::note(QStringLiteral("QuickTools.sleepAgain"));
    if (awakeUntil == 0)
        return;
    awakeUntil = 0;
    Q_EMIT changed();
}

bool QuickTools::capture()
{
    probe::note(QStringLiteral("QuickTools.capture"));
    return false;
}

QList<Record> QuickTools::processes()
{
    probe::note(QStringLiteral("QuickTools.processes"));
    return {};
}
