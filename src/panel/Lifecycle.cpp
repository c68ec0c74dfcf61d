#include "panel/Lifecycle.h"

#include <QHash>

#include <vector>

namespace {
struct Tables {
    QHash<quint32, Lifecycle::HotKeyHandler> hotKeys;
    QList<Lifecycle::KeyFilter> keyFilters;
    QList<std::function<bool(const Model&)>> keepers;
    std::vector<std::pair<QString, std::function<bool(Model&, const Card&)>>> openers {
        { QStringLiteral("slack"), {} },
        { QStringLiteral("job"), {} },
    };
    Lifecycle::StatusClock clock;
};

Tables& tables()
{
    static Tables instance;
    return instance;
}
} // namespace

namespace Lifecycle {

Steps<Model&>& launch()
{
    static Steps<Model&> steps { "conversations", "quick tools", "catalogue", "refresh hooks", "calendar", "profiles",
        "dock" };
    return steps;
}

Steps<Model&>& shutdown()
{
    static Steps<Model&> steps { "canvas", "tiling", "voice", "fans", "cleaner", "conversations", "awake", "quarn",
        "dock", "tracker", "pin" };
    return steps;
}

void hotKey(quint32 signature, HotKeyHandler handler)
{
    tables().hotKeys.insert(signature, std::move(handler));
}

const HotKeyHandler* hotKeyHandler(quint32 signature)
{
    const auto& table = tables().hotKeys;
    auto it = table.constFind(signature);
    return it == table.constEnd() ? nullptr : &*it;
}

void keyFilter(KeyFilter filter)
{
    tables().keyFilters.append(std::move(filter));
}

bool filterKey(Model& model, const QKeyEvent& event, QWidget* window)
{
    for (const KeyFilter& filter : std::as_const(tables().keyFilters))
        if (filter(model, event, window))
            return true;
    return false;
}

void keepOnResign(std::function<bool(const Model&)> keep)
{
    tables().keepers.append(std::move(keep));
}

bool keepsOnResign(const Model& model)
{
    for (const auto& keep : std::as_const(tables().keepers))
        if (keep(model))
            return true;
    return false;
}

void cardOpener(const QString& name, std::function<bool(Model&, const Card&)> open)
{
    for (auto& [slot, work] : tables().openers)
        if (slot == name) {
            work = std::move(open);
            return;
        }
    qFatal("Unknown card opener \"%s\"", qPrintable(name));
}

void openCard(Model& model, const Card& card)
{
    for (const auto& [slot, work] : tables().openers)
        if (work && work(model, card))
            return;
}

void statusClock(StatusClock clock)
{
    tables().clock = std::move(clock);
}

const StatusClock& clock()
{
    return tables().clock;
}

} // namespace Lifecycle
