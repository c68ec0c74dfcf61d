// Random command sequences over ten desktops: no window is lost or doubled, the
// strips keep their invariants, and the frames stay inside the area and apart.
#include "Notation.h"

#include "tiling/TilingCommand.h"
#include "tiling/TilingDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

namespace {

using Layout = TilingDesktop::Layout;

QStringList vocabulary()
{
    QStringList words;
    for (const TilingKey& key : TilingCommand::keys())
        words << key.command;
    for (const TilingCommand& entry : TilingCommand::actions())
        words << entry.command;
    words << "expel-window-from-column"
          << "switch-workspace 0"
          << "switch-workspace 11"
          << "switch-workspace -1"
          << "move-to-workspace +4"
          << "move-to-workspace 99999999999999999999"
          << "set-workspace-layout rows"
          << "set-workspace-layout dwindle"
          << "set-workspace-layout niri"
          << "set-workspace-layout split"
          << "focus"
          << "move"
          << ""
          << "bogus";
    // The commands that change the model most, weighted up.
    for (int i = 0; i < 3; ++i)
        words << "set-workspace-layout rows"
              << "set-workspace-layout dwindle"
              << "set-workspace-layout niri"
              << "toggle-column-tabbed"
              << "toggle-fullscreen"
              << "move left"
              << "move right"
              << "toggle-container-full-primary-span";
    return words;
}

// What must hold of a desktop holding exactly `windows`; empty when it does.
std::string violation(const TilingDesktop& desk, const std::set<qint64>& windows, const QRectF& area, double gap)
{
    std::ostringstream out;
    QList<qint64> held = desk.ids();
    std::sort(held.begin(), held.end());
    if (!std::equal(held.begin(), held.end(), windows.begin(), windows.end()) || size_t(held.size()) != windows.size())
        return "windows lost or doubled";
    for (int i = 0; i < desk.spaces.size(); ++i) {
        const TilingStrip& space = desk.spaces[i];
        for (const TilingStrip::Column& column : space.columns)
            if (column.ids.isEmpty() || column.width < 0 || column.width > 2)
                out << "workspace " << i << ": bad column; ";
        if (space.ids().isEmpty() != !space.focus || (space.focus && !space.holds(*space.focus)))
            out << "workspace " << i << ": focus " << notation::text(space) << "; ";
    }
    if (desk.index < 0 || desk.index >= 10)
        out << "index " << desk.index << "; ";
    const TilingStrip& shown = desk.strip();
    if (desk.fullscreen && !shown.holds(*desk.fullscreen))
        out << "full-screen window outside the workspace; ";
    if (!out.str().empty())
        return out.str();

    const TilingFrames frames = desk.frames(area, gap);
    qsizetype expected = 0;
    if (desk.fullscreen)
        expected = 1;
    else if (desk.layout() != Layout::columns)
        expected = shown.ids().size();
    else
        for (const TilingStrip::Column& column : shown.columns)
            expected += column.tabs ? 1 : column.ids.size();
    if (frames.size() != expected)
        return "frames: " + std::to_string(frames.size()) + " instead of " + std::to_string(expected);

    // The columns layout scrolls sideways: only its current column must be in view.
    const bool scrolls = !desk.fullscreen && desk.layout() == Layout::columns;
    // The split layout halves what is left for every further window; past a dozen
    // windows the innermost parts are thinner than four points, the gap between
    // them less than one, and whole-point frames of at least a point must touch.
    const bool roomy = desk.fullscreen || desk.layout() != Layout::split || frames.size() <= 10;
    const auto current = shown.current();
    for (auto a = frames.cbegin(); a != frames.cend(); ++a) {
        const QRectF& r = a.value();
        const bool inView = !scrolls || (current && shown.columns[*current].ids.contains(a.key()));
        if (!shown.holds(a.key()))
            return "a frame for window " + std::to_string(a.key()) + " of another workspace";
        if (r.width() < 1 || r.height() < 1 || r.top() < area.top() || r.bottom() > area.bottom()
            || (inView && (r.left() < area.left() || r.right() > area.right())))
            return "frame of " + std::to_string(a.key()) + " " + testing::PrintToString(r) + " outside "
                + testing::PrintToString(area);
        for (auto b = std::next(a); roomy && b != frames.cend(); ++b)
            if (r.intersects(b.value()))
                return "frames of " + std::to_string(a.key()) + " and " + std::to_string(b.key()) + " overlap";
    }
    return {};
}

} // namespace

TEST(TilingProperty, RandomSequencesKeepEveryWindowInOnePlace)
{
    const QStringList words = vocabulary();
    const QRectF areas[]
        = { { -1440, 24, 1440, 840 }, { 12, 73, 1416, 815 }, { 1920, -400, 1080, 1920 }, { 0, 0, 800, 300 } };
    const double gaps[] = { 1, 4, 10, 12, 36 };

    std::mt19937_64 random(20240611);
    std::vector<TilingDesktop> desks(10);
    std::vector<std::set<qint64>> windows(10);
    qint64 next = 0;

    for (int sequence = 0; sequence < 1500; ++sequence) {
        const size_t d = size_t(sequence % 10);
        TilingDesktop& desk = desks[d];
        const QRectF area = areas[random() % std::size(areas)];
        const double gap = gaps[random() % std::size(gaps)];
        const int length = 1 + int(random() % 40);
        QStringList history;
        for (int step = 0; step < length; ++step) {
            const unsigned roll = unsigned(random() % 100);
            const auto any = [&]() -> qint64 {
                if (windows[d].empty() || roll % 7 == 0)
                    return 1'000'000 + qint64(roll); // no window of this desktop
                return *std::next(windows[d].begin(), long(random() % windows[d].size()));
            };
            if (roll < 15 && windows[d].size() < 40) {
                const qint64 id = next++;
                TilingStrip& strip = desk.spaces[desk.index];
                strip.add(id);
                windows[d].insert(id);
                history << QString("add %1").arg(id);
            } else if (roll < 20 && windows[d].size() > 25) {
                const qint64 id = any();
                desk.remove(id);
                windows[d].erase(id);
                history << QString("remove %1").arg(id);
            } else if (roll >= 15 && roll < 25) {
                const qint64 id = any();
                desk.activate(id);
                history << QString("activate %1").arg(id);
            } else {
                const QString& command = words[int(random() % words.size())];
                desk.act(command);
                history << "\"" + command + "\"";
            }
            const std::string broken = violation(desk, windows[d], area, gap);
            if (!broken.empty()) {
                FAIL() << "sequence " << sequence << " on desktop " << d << ", step " << step << ": " << broken
                       << "\n  after " << history.join(", ").toStdString() << "\n  workspace "
                       << notation::text(desk.strip(), true);
            }
        }
    }
}
