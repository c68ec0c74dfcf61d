// The self-check of the tiling model, and the tiling package's place in the
// native command resolution.
#include "tiling/internal/TilingChecks.h"

#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"
#include "selfcheck/Packages.h"
#include "tiling/TilingDesktop.h"
#include "tiling/TilingSession.h"

#include <QSet>

#include <algorithm>

namespace selfcheck {

void tilingTests()
{
    const QRectF area(-1440, 24, 1440, 840);
    const double gap = 12;

    TilingDesktop desk;
    ENSURE(desk.spaces.size() == 10 && desk.modes.isEmpty() && desk.index == 0 && desk.ratio == 0.5);
    ENSURE(!desk.rotated && desk.lastSpace == 0 && !desk.fullscreen);
    for (const TilingStrip& space : desk.spaces)
        ENSURE(space.columns.isEmpty() && !space.focus);
    desk.spaces[0] = TilingStrip::sample();

    TilingFrames frames = desk.frames(area, gap);
    ENSURE(frames.size() == 4 && frames.contains(0) && frames.contains(1));
    ENSURE(frames[0].left() == area.left());
    ENSURE(frames[1].top() == frames[0].bottom() + 12);

    desk.act(u"focus up");
    ENSURE(desk.strip().focus == 0);
    desk.act(u"move down");
    ENSURE(desk.strip().columns[0].ids == QList<qint64>({ 1, 0 }));
    desk.act(u"toggle-column-tabbed");
    frames = desk.frames(area, gap);
    ENSURE(!frames.contains(1) && frames.contains(0) && frames[0].height() == 840);
    desk.act(u"focus up");
    ENSURE(!desk.frames(area, gap).contains(0));
    desk.act(u"move-column right");
    ENSURE(desk.strip().columns.size() >= 2 && desk.strip().columns[1].ids == QList<qint64>({ 1, 0 }));
    desk.act(u"move left");
    ENSURE(desk.strip().columns[0].ids == QList<qint64>({ 2, 1 }));
    desk.act(u"cycle-size forward");
    desk.act(u"toggle-container-full-primary-span");
    frames = desk.frames(area, gap);
    ENSURE(frames.contains(1) && frames[1].width() == 1440);

    desk.act(u"toggle-fullscreen");
    ENSURE(desk.frames(area, gap) == TilingFrames({ { 1, area } }));
    desk.act(u"toggle-fullscreen");

    desk.act(u"move-to-workspace 10");
    ENSURE(desk.index == 9 && desk.spaces[9].ids() == QList<qint64>({ 1 }) && !desk.spaces[0].holds(1));
    desk.act(u"switch-workspace 1");
    desk.act(u"set-workspace-layout dwindle");
    frames = desk.frames(area, gap);
    ENSURE(frames.size() == 3);
    for (auto a = frames.cbegin(); a != frames.cend(); ++a) {
        ENSURE(area.contains(a.value()));
        for (auto b = std::next(a); b != frames.cend(); ++b)
            ENSURE(!a.value().intersects(b.value()));
    }
    desk.act(u"switch-workspace 11");
    ENSURE(desk.index == 0);

    for (qint64 id = 4; id <= 19; ++id) {
        TilingStrip& first = desk.spaces[0];
        const auto at = first.current();
        first.add(id);
        const auto placed = first.column(id);
        ENSURE(placed && *placed == (at ? *at + 1 : int(first.columns.size()) - 1));
        const TilingStrip::Column& column = first.columns[*placed];
        ENSURE(column.ids == QList<qint64>({ id }) && column.width == 1 && !column.full && !column.tabs);
        ENSURE(column.last == id && first.focus == id);
    }

    const QList<TilingKey>& keys = TilingSession::keys();
    ENSURE(!keys.isEmpty());
    QSet<QString> combinations;
    for (const TilingKey& key : keys)
        combinations.insert(QString::number(key.code) + "-" + QString::number(key.modifiers));
    ENSURE(combinations.size() == keys.size());

    QList<qint64> everyWindow;
    for (qint64 id = 0; id <= 19; ++id)
        everyWindow.append(id);
    quint64 state = 25;
    for (int transition = 0; transition < 1500; ++transition) {
        state = state * 6364136223846793005ULL + 1;
        desk.act(keys[int(state % quint64(keys.size()))].command);
        QList<qint64> held = desk.ids();
        std::sort(held.begin(), held.end());
        ENSURE(held == everyWindow);
        for (const TilingStrip& space : desk.spaces)
            ENSURE(space.ids().isEmpty() ? !space.focus : space.current().has_value());
        const TilingFrames placed = desk.frames(area, 10);
        for (const QRectF& frame : placed)
            ENSURE(frame.width() > 0 && frame.height() > 0);
    }

    say({ QStringLiteral("Tiling · columns, tabs, splits, all shortcuts, 1500 transitions and 10 desktops OK") });
}

namespace {

// The tiling package's place in the native command resolution: installed into the
// global registry alone, it offers "/wm" and "/fenster" and its settings, and the
// layout model holds; then the registry is empty again.
void tilingPackageTests(Run& run, const QString& first)
{
    Plugins& registry = run.global ? *run.global : plugins();
    ENSURE(registry.commandFor(first)->configurable());
    const PluginInfo* alias = registry.commandFor(QStringLiteral("fenster"));
    ENSURE(alias && alias->id == QStringLiteral("tiling"));
    tilingTests();
}
const NativePackage tilingPackage("tiling", tilingPackageTests);

} // namespace

} // namespace selfcheck
