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
        return;
    }
    const int count = int(std::min(session.displays.size(), session.layouts.size()));
    for (int j = 0; j < count; ++j) {
        const TilingDesktop& desktop = session.layouts[j];
        const QList<qint64> tabs = tabsOf(desktop);
        Panel& panel = barPanel(std::size_t(j));
        place(panel, barFrame(session.displays[j].area, int(tabs.size())));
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
    place(*border_, glowRect);
    border_->update();
    border_->orderFrontRegardless();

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
    if (border_)
        border_->orderOut();
    border_.reset();
}
