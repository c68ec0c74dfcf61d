// Two operations that reach beyond one command: the menus of a window's
// application at the pointer, and a window card of the overview dropped onto
// another window or a workspace number.
#include "tiling/TilingSession.h"

#include "base/Queues.h"
#include "platform/Accessibility.h"
#include "platform/Screens.h"

#include <QMenu>
#include <QPointer>

namespace {
const QString menuBarAttribute = QStringLiteral("AXMenuBar");
const QString childrenAttribute = QStringLiteral("AXChildren");
constexpr double menuTimeout = 0.2;

// The top-level menus of the application's menu bar without the system menu at
// its left end; none when the menu bar cannot be read.
std::optional<QList<TilingSurface::MenuEntry>> menuEntries(qint32 pid)
{
    Accessibility& ax = accessibility();
    const AXElement app = ax.application(pid);
    ax.setTimeout(app, menuTimeout);
    const AXValue bar = ax.attribute(app, menuBarAttribute);
    const auto* barElement = std::get_if<AXElement>(&bar);
    if (!barElement)
        return std::nullopt;
    ax.setTimeout(*barElement, menuTimeout);
    const AXValue children = ax.attribute(*barElement, childrenAttribute);
    const auto* items = std::get_if<QList<AXElement>>(&children);
    if (!items)
        return std::nullopt;
    QList<TilingSurface::MenuEntry> entries;
    for (int i = 1; i < items->size(); ++i) {
        const AXElement& item = (*items)[i];
        const AXValue title = ax.attribute(item, AX::title);
        const auto* text = std::get_if<QString>(&title);
        if (text && !text->isEmpty())
            entries.append({ *text, item });
    }
    return entries;
}
} // namespace

void TilingSession::showMenu(const TilingWindow& window)
{
    const QPointF location = screens().mouseLocation();
    const QUuid noted = epoch;
    const qint32 pid = window.app.pid;
    QPointer<TilingSession> self(this);
    worker().async([self, noted, pid, location] {
        std::optional<QList<TilingSurface::MenuEntry>> entries = menuEntries(pid);
        if (!entries)
            return;
        onMain([self, noted, location, entries = std::move(*entries)] {
            if (self && self->epoch == noted)
                self->surface.popUpMenu(entries, location);
        });
    });
}

void TilingSurface::popUpMenu(const QList<MenuEntry>& entries, const QPointF& location)
{
    menu_ = std::make_unique<QMenu>();
    for (const MenuEntry& entry : entries) {
        QAction* action = menu_->addAction(entry.title);
        const AXElement element = entry.element;
        QObject::connect(action, &QAction::triggered, action, [element] { press(element); });
    }
    menu_->popup(location.toPoint());
}

void TilingSurface::press(const AXElement& element)
{
    // The other application may take its time to answer: not on the main thread.
    background([element] { accessibility().perform(element, AX::press); });
}

QString TilingSession::dragPayload(qint64 id) const
{
    return epoch.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char(':') + QString::number(id);
}

bool TilingSession::drop(const QString& payload, std::optional<qint64> on, std::optional<int> space)
{
    const QStringList pieces = payload.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!live() || pieces.size() != 2 || pieces[0] != epoch.toString(QUuid::WithoutBraces).toUpper())
        return false;
    const std::optional<qint64> number = TilingCommand::number(pieces[1]);
    if (!number || !windows.contains(*number) || (on && *on == *number))
        return false;
    const qint64 dragged = *number;

    int display = screen;
    int workspace = -1;
    if (on) {
        const std::optional<int> holding = displayHolding(*on);
        if (!holding)
            return false;
        display = *holding;
        const QList<TilingStrip>& spaces = layouts[display].spaces;
        for (int i = 0; i < spaces.size() && workspace < 0; ++i)
            if (spaces[i].holds(*on))
                workspace = i;
    } else if (space) {
        if (screen < 0 || screen >= layouts.size() || *space < 0 || *space >= layouts[screen].spaces.size())
            return false;
        workspace = *space;
    }
    if (workspace < 0)
        return false;

    // Out of everything: a floating or scratchpad window is tiled again.
    takeOutOfLayouts(dragged);
    takeOutOfScratchpads(dragged);
    free.remove(dragged);

    TilingDesktop& desktop = layouts[display];
    TilingStrip& strip = desktop.spaces[workspace];
    if (on) {
        desktop.modes[workspace] = TilingDesktop::Layout::columns;
        const std::optional<int> column = strip.column(*on);
        if (!column)
            return false;
        strip.columns[*column].ids.append(dragged);
        strip.select(dragged);
    } else {
        strip.add(dragged);
    }
    apply(false, false);
    return true;
}
