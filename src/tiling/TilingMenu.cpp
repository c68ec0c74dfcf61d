// Two operations that reach beyond one command: the menus of a window's
// application at the pointer, and a window card of the overview dropped onto
// another window or a workspace number.
#include "tiling/TilingSession.h"

#include "base/Queues.h"
#include "platform/Accessibility.h"
#include "platform/Screens.h"

#include <QMenu>
#include <QPointer>

#include <chrono>

namespace {
constexpr double menuTimeout = 0.2;
// How much of another application's menus is read at most: levels below the
// menu bar, entries in all, the length of a title, and the time it may take
// (an application that answers each request just in time).
constexpr int menuDepth = 4;
constexpr int menuBudget = 400;
constexpr int titleLength = 200;
constexpr auto menuReadTime = std::chrono::seconds(2);

struct Budget {
    int entries = menuBudget;
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + menuReadTime;
    bool spent() const { return entries <= 0 || std::chrono::steady_clock::now() >= until; }
};

QString textOf(const AXValue& value)
{
    const auto* text = std::get_if<QString>(&value);
    return text ? text->left(titleLength) : QString();
}

// What an element shows below it: its children, or, where its only child is a
// menu (a menu-bar item and the menu it opens), that menu's children.
std::optional<QList<AXElement>> itemsBelow(Accessibility& ax, const AXElement& element)
{
    const AXValue children = ax.attribute(element, AX::children);
    const auto* list = std::get_if<QList<AXElement>>(&children);
    if (!list)
        return std::nullopt;
    if (list->size() == 1 && ax.attribute(list->first(), AX::role) == AXValue(AX::menuRole)) {
        const AXValue inner = ax.attribute(list->first(), AX::children);
        if (const auto* items = std::get_if<QList<AXElement>>(&inner))
            return *items;
        return std::nullopt;
    }
    return *list;
}

// The items of a menu, each with its own items; untitled ones divide. Stops at
// the depth and when the budget is spent.
std::vector<TilingSurface::MenuEntry> readItems(
    Accessibility& ax, const QList<AXElement>& elements, int depth, Budget& budget)
{
    std::vector<TilingSurface::MenuEntry> items;
    for (const AXElement& element : elements) {
        if (budget.spent())
            break;
        --budget.entries;
        TilingSurface::MenuEntry entry;
        entry.element = element;
        entry.title = textOf(ax.attribute(element, AX::title));
        if (entry.title.isEmpty()) {
            // One divider between two groups, none at the ends.
            if (!items.empty() && !items.back().separator)
                items.push_back(TilingSurface::MenuEntry { QString(), element, true, true, {} });
            continue;
        }
        const AXValue enabled = ax.attribute(element, AX::enabled);
        entry.enabled = !std::holds_alternative<bool>(enabled) || std::get<bool>(enabled);
        if (depth < menuDepth)
            if (const auto below = itemsBelow(ax, element); below && !below->isEmpty())
                entry.items = readItems(ax, *below, depth + 1, budget);
        items.push_back(std::move(entry));
    }
    while (!items.empty() && items.back().separator)
        items.pop_back();
    return items;
}

// The menus of the application's menu bar, without the system menu at its left
// end where the platform has one; none when the menu bar cannot be read.
std::optional<QList<TilingSurface::MenuEntry>> menuEntries(qint32 pid)
{
    Accessibility& ax = accessibility();
    const AXElement app = ax.application(pid);
    ax.setTimeout(app, menuTimeout);
    const AXValue bar = ax.attribute(app, AX::menuBar);
    const auto* barElement = std::get_if<AXElement>(&bar);
    if (!barElement)
        return std::nullopt;
    ax.setTimeout(*barElement, menuTimeout);
    const AXValue children = ax.attribute(*barElement, AX::children);
    const auto* items = std::get_if<QList<AXElement>>(&children);
    if (!items)
        return std::nullopt;
    QList<TilingSurface::MenuEntry> entries;
    Budget budget;
    for (int i = ax.menuBarHasSystemMenu() ? 1 : 0; i < items->size() && !budget.spent(); ++i) {
        const AXElement& item = (*items)[i];
        --budget.entries;
        TilingSurface::MenuEntry entry;
        entry.element = item;
        entry.title = textOf(ax.attribute(item, AX::title));
        if (entry.title.isEmpty())
            continue;
        const AXValue enabled = ax.attribute(item, AX::enabled);
        entry.enabled = !std::holds_alternative<bool>(enabled) || std::get<bool>(enabled);
        if (const auto below = itemsBelow(ax, item); below && !below->isEmpty())
            entry.items = readItems(ax, *below, 1, budget);
        entries.append(std::move(entry));
    }
    return entries;
}

// Another application's text shown as it is: an ampersand is no mnemonic.
QString plain(const QString& title)
{
    QString text = title;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void addEntries(QMenu& menu, const std::vector<TilingSurface::MenuEntry>& entries)
{
    for (const TilingSurface::MenuEntry& entry : entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        if (!entry.items.empty()) {
            QMenu* submenu = menu.addMenu(plain(entry.title));
            submenu->setEnabled(entry.enabled);
            addEntries(*submenu, entry.items);
            continue;
        }
        QAction* action = menu.addAction(plain(entry.title));
        action->setEnabled(entry.enabled);
        const AXElement element = entry.element;
        QObject::connect(action, &QAction::triggered, action, [element] { TilingSurface::press(element); });
    }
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
    addEntries(*menu_, std::vector<MenuEntry>(entries.begin(), entries.end()));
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
