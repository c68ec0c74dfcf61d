// What the tiling window manager adds: its session in the tool hub, the page of
// its commands, its hot keys and its part of quit.
#include "panel/Lifecycle.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "panel/views/EmbeddedViews.h"
#include "platform/HotKeys.h"
#include "plugins/Plugins.h"
#include "tiling/TilingOptions.h"
#include "tiling/TilingSession.h"
#include "tiling/internal/GalleryJump.h"
#include "tiling/internal/TilingOverview.h"
#include "tools/KeyboardCleaner.h"
#include "tools/QuickTools.h"
#include "windows/WindowGallery.h"

#include <QPointer>

namespace {

const Registration tilingParts([] {
    QuickTools::creation().provide(QStringLiteral("tiling"), [](QuickTools& tools) {
        tools.tiling = makeOwned<TilingSession>();
        QObject::connect(tools.tiling.get(), &TilingSession::changed, &tools, &QuickTools::changed);
        // The cleaner is made after the session; it is asked only when a key comes.
        tools.tiling->setKeyboardLocked([&tools] { return tools.cleaner && tools.cleaner->panel; });
        // A window the layout arranges is reached through the layout from the
        // dock's window gallery; floating ones are raised as any other.
        WindowGallery::setTilingJump([session = QPointer<TilingSession>(tools.tiling.get())](const AXElement& element) {
            return session && galleryJump(*session, element);
        });
    });
    // The first reconciliation is at launch: windows a crashed run left moved go
    // back then, whether or not tiling is started again.
    QuickTools::reconciling().provide(QStringLiteral("tiling"), [](QuickTools& tools) {
        TilingSession& session = *tools.tiling;
        if (!plugins().enabled(QStringLiteral("tiling")) && (session.live() || session.busy()))
            session.stop(false);
        session.recover();
    });

    NativePage page;
    page.plugin = QStringLiteral("tiling");
    // The session reaches the panel (the overview, the settings, the start page)
    // through the model that showed its page or delivered its key.
    page.rows = [](Model& m, const PluginInfo& plugin) {
        m.features->tiling->model = &m;
        return m.tilingRows(plugin);
    };
    page.open = [](Model& m, const QString&) {
        m.features->tiling->model = &m;
        Q_EMIT m.features->tiling->changed();
        m.announce();
    };
    // The overview of the windows takes the list's place while tiling runs.
    page.section = [](const Model& m) -> std::optional<PageSection> {
        const bool tilingTool = m.activeTool == QStringLiteral("wm") || m.activeTool == QStringLiteral("fenster");
        if (tilingTool && m.pageParam == QStringLiteral("overview") && m.features->tiling->live())
            return PageSection { tiling::overviewView, QString(), false };
        return std::nullopt;
    };
    Pages::addNative(std::move(page));

    Lifecycle::hotKey(hotkey::signature("DVWM"), [](Model& m, quint32 id, bool pressed) {
        if (!pressed)
            return;
        m.features->tiling->model = &m;
        m.features->tiling->key(id);
    });
    Lifecycle::shutdown().provide(QStringLiteral("tiling"), [](Model& m) { m.features->tiling->stop(true); });
});

} // namespace

namespace {
const Registration tilingSettings([] {
    EmbeddedViews::provideSettings(QStringLiteral("tiling"),
        [](Model& m, const QString&, QWidget* parent) { return TilingOptions::make(m, parent); });
});
} // namespace
