#include "tiling/TilingSurface.h"

#include "panel/views/Controls.h"
#include "panel/views/Panel.h"
#include "panel/views/Theme.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "tiling/TilingPrefs.h"
#include "tiling/TilingSession.h"
#include "tiling/internal/TilingBar.h"
#include "tiling/internal/TilingLook.h"

#include <QMenu>

namespace {
// The glow: a thin cyan rounded frame, no fill.
Plate* glowView()
{
    auto* glow = new Plate(Fill::rounded(15, Ink()));
    glow->setOutline(tiling::cyan(0.94), 2);
    return glow;
}

std::unique_ptr<Panel> decorationPanel(const QRectF& frame)
{
    auto panel = std::make_unique<Panel>(frame.toRect(), true);
    panel->setLevel(Panel::floatingLevel);
    panel->setAttribute(Qt::WA_NoSystemBackground);
    return panel;
}

void place(Panel& panel, const QRectF& frame)
{
    const QRect rect = frame.toRect();
    panel.setFixedSize(rect.size());
    panel.setGeometry(rect);
}
} // namespace

TilingSurface::TilingSurface(const TilingSession& owner)
    : owner_(owner)
{
}

TilingSurface::~TilingSurface() = default;

QList<qint64> TilingSurface::tabsOf(const TilingDesktop& desktop)
{
    if (desktop.layout() != TilingDesktop::Layout::columns)
        return {};
    const TilingStrip& strip = desktop.strip();
    const std::optional<int> column = strip.current();
    if (!column || !strip.columns[*column].tabs)
        return {};
    return strip.columns[*column].ids.mid(0, maximumTabs);
}

QRectF TilingSurface::barFrame(const QRectF& area, int tabs)
{
    const double width = 27.0 * tabs + 429;
    return QRectF(area.center().x() - width / 2, area.top() + 3, width, barHeight);
}

Panel& TilingSurface::barPanel(std::size_t index)
{
    while (bars_.size() <= index)
        bars_.push_back(decorationPanel(QRectF(0, 0, 429, barHeight)));
    return *bars_[index];
}

void TilingSurface::render(TilingSession& session)
{
    if (!session.live() || TilingPrefs::tilingBarOff.value() || screens().screens().isEmpty()) {
        for (const auto& bar : bars_)
            bar->orderOut();
        barsShow_.clear();
        return;
    }
    const int count = int(std::min(session.displays.size(), session.layouts.size()));
    for (int j = 0; j < count; ++j) {
        const TilingDesktop& desktop = session.layouts[j];
        const QList<qint64> tabs = tabsOf(desktop);
        Panel& panel = barPanel(std::size_t(j));
        BarShows shows;
        shows.frame = barFrame(session.displays[j].area, int(tabs.size()));
        shows.index = desktop.index;
        shows.layout = int(desktop.layout());
        for (const TilingStrip& space : desktop.spaces)
            shows.counts.append(int(space.ids().size()));
        shows.tabs = tabs;
        // The focus shows only among the tabs.
        if (!tabs.isEmpty())
            shows.focus = desktop.strip().focus;
        for (qint64 id : tabs)
            if (const auto window = session.windows.value(id))
                shows.tabLooks << window->info.title << window->app.name << window->app.bundlePath;
        if (barsShow_.size() <= std::size_t(j))
            barsShow_.resize(std::size_t(j) + 1);
        // Built anew only when something it shows changed: every window event
        // ends in a pass, most of which leave the bar as it was.
        std::optional<BarShows>& before = barsShow_[std::size_t(j)];
        auto* shown = qobject_cast<WorkspaceHost*>(panel.contentView());
        if (before && shown && shown->rootView() && panel.isVisible()) {
            BarShows others = shows;
            others.counts = before->counts;
            if (others == *before && (before->counts == shows.counts || shown->rootView()->showCounts(shows.counts))) {
                before = shows;
                continue;
            }
        }
        before = shows;
        place(panel, shows.frame);
        auto* host = qobject_cast<WorkspaceHost*>(panel.contentView());
        if (!host) {
            host = new WorkspaceHost();
            panel.setContentView(host);
        }
        host->setRootView(new TilingBar(desktop, session, j, tabs));
        panel.orderFrontRegardless();
    }
    // Bars of displays that went away wait hidden for the next clear.
    for (std::size_t j = std::size_t(count); j < bars_.size(); ++j)
        bars_[j]->orderOut();
    if (barsShow_.size() > std::size_t(count))
        barsShow_.resize(std::size_t(count));
}

void TilingSurface::highlight(const std::optional<QRectF>& frame, std::optional<qint64> id)
{
    if (TilingPrefs::tilingNoGlow.value() || !frame || !id || screens().screens().isEmpty()) {
        hideGlowPanel();
        return;
    }
    const auto window = owner_.windows.value(*id);
    if (!window || frame->isEmpty() || !workspace().isActive(window->app.pid)) {
        hideGlowPanel();
        return;
    }
    const QRectF glowRect = glowFrame(*frame);
    if (!border_) {
        border_ = decorationPanel(glowRect);
        border_->setAttribute(Qt::WA_TransparentForMouseEvents);
        border_->setWindowFlag(Qt::WindowTransparentForInput);
        border_->setContentView(glowView());
    }
    // The same frame again (the end of a pass, a focus check): it stays as it is
    // drawn, only its time to go starts over.
    if (!border_->isVisible() || glowShows_ != glowRect) {
        glowShows_ = glowRect;
        place(*border_, glowRect);
        border_->update();
        border_->orderFrontRegardless();
    }

    dismiss_.cancel();
    QPointer<Panel> glow(border_.get());
    dismiss_ = appClock().after(glowSeconds, border_.get(), [glow] {
        if (glow)
            glow->orderOut();
    });
}

void TilingSurface::hideGlowPanel()
{
    if (border_)
        border_->orderOut();
}

void TilingSurface::clear()
{
    dismiss_.cancel();
    for (const auto& bar : bars_) {
        bar->orderOut();
        bar->setContentView(nullptr);
    }
    bars_.clear();
    barsShow_.clear();
    glowShows_ = QRectF();
    if (border_)
        border_->orderOut();
    border_.reset();
}
