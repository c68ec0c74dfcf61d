#include "tools/QuickTools.h"

#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "tools/FanSession.h"
#include "tools/ToolPrefs.h"

Steps<QuickTools&>& QuickTools::creation()
{
    static Steps<QuickTools&> steps { "desktop", "canvas", "tiling", "voice", "fans", "cleaner", "links" };
    return steps;
}

Steps<QuickTools&>& QuickTools::reconciling()
{
    static Steps<QuickTools&> steps { "canvas", "tiling", "voice", "fans", "cleaner", "awake", "clipboard" };
    return steps;
}

QuickTools::QuickTools()
{
    creation().run(*this);
}

QuickTools::~QuickTools() = default;

void QuickTools::reconcile()
{
    // Each step reads the registry under its lock; the features are stopped after.
    reconciling().run(*this);
}

void QuickTools::awake(int minutes)
{
    sleepAgain();
    awakeUntil = appClock().now() + minutes * 60.0;
    Q_EMIT changed();
}

void QuickTools::sleepAgain()
{
    if (awakeUntil == 0)
        return;
    awakeUntil = 0;
    Q_EMIT changed();
}

bool QuickTools::capture()
{
    return false;
}

QList<Record> QuickTools::processes()
{
    return {};
}

void QuickTools::loadAudio(Model& model)
{
    model.audioRows.clear();
    model.announce();
}

namespace {
bool on(const char* id)
{
    return plugins().enabled(QString::fromLatin1(id));
}

// The hub's own controllers: the fan session and the keyboard cleaner.
const Registration hubParts([] {
    QuickTools::creation().provide(QStringLiteral("fans"), [](QuickTools& tools) {
        tools.fans = makeOwned<FanSession>();
        QObject::connect(tools.fans.get(), &FanSession::changed, &tools, &QuickTools::changed);
    });
    QuickTools::creation().provide(QStringLiteral("cleaner"), [](QuickTools& tools) {
        tools.cleaner = makeOwned<KeyboardCleaner>();
        QObject::connect(tools.cleaner.get(), &KeyboardCleaner::changed, &tools, &QuickTools::changed);
    });
    QuickTools::reconciling().provide(QStringLiteral("fans"), [](QuickTools& tools) {
        if (!on("fans"))
            tools.fans->stop();
    });
    QuickTools::reconciling().provide(QStringLiteral("cleaner"), [](QuickTools& tools) {
        if (!on("cleaner"))
            tools.cleaner->stop();
    });
    QuickTools::reconciling().provide(QStringLiteral("awake"), [](QuickTools& tools) {
        if (!on("awake"))
            tools.sleepAgain();
    });
    QuickTools::reconciling().provide(QStringLiteral("clipboard"),
        [](QuickTools& tools) { tools.clipboardPolling = on("clipboard") && ToolPrefs::clipRecord.value(); });
});
} // namespace
