/*
 * Works out a strip's tile step, search width and widget widths from the space it is given. A
 * first pass sizes the tiles as if there were no widgets; from that estimate it reserves widget
 * room, then sizes tiles and search again in what is left. Widgets finally divide the space the
 * finished row leaves free, the question first, the others in order of priority.
 */
#include "dock/WidgetPlan.h"

#include "base/LaunchOptions.h"
#include "dock/MusicState.h"
#include "dock/WidgetSource.h"

#include <algorithm>
#include <cmath>

namespace {
double glyph(double tile)
{
    // A tile of 48 gives 39, one of 24 gives 22 by the lower bound, and one of 8 gives 6, since
    // the glyph stays at least 2 below the tile.
    return std::min(tile - 2, std::max(std::round(tile * 0.8125), 22.0));
}
double searchWished(double wish, double room)
{
    return std::min(std::clamp(wish, 192.0, 300.0), room);
}
} // namespace

std::function<double(const QString&)> WidgetPlan::playerWidth = [](const QString& player) {
    if (launchOptions().widgetTest)
        return MusicState::demo().inlineWidth();
    return (player == WidgetIdentity::spotify ? MusicState::spotify() : MusicState::music()).inlineWidth();
};

double WidgetPlan::extra() const
{
    double sum = 0;
    for (const double w : widths)
        sum += w;
    return sum;
}

WidgetPlan WidgetPlan::make(const QStringList& slots, const QStringList& expanded, double space, double size,
    double spacing, const std::optional<QString>& question, bool collapsed, int utilities)
{
    const int count = int(slots.size()) + utilities;
    const double n = std::max(count, 1);
    const double tile0 = std::isfinite(size) ? std::clamp(std::round(size), 32.0, 96.0) : 32;
    const double step0 = tile0 + spacing;
    const double fixed = step0 + 6 - glyph(tile0);
    const double room = space - 12 - fixed;
    const double searchRoom = std::floor(room - 16 * n);
    const double wish = std::floor(tile0 * 5.45);

    const double search1 = searchWished(wish, searchRoom);
    // Collapsed, or with less than 145 to show, the search counts as one more tile, hence n + 1.
    const double q1 = collapsed || search1 < 145 ? std::floor(room / (n + 1)) : std::floor((room - search1) / n);
    const double estimate = q1 >= 1 ? std::min(q1, step0) : std::min(step0, 1.0);

    QStringList shown;
    for (const QString& key : expanded)
        if (slots.contains(key))
            shown.append(key);
    // Steps may give up a fifth of the estimate, down to 31 each, in favour of widgets. With a
    // space of 1000, ten tiles and an estimate of 56, 1000 - (44.8 * 10 + 100) leaves 452.
    const double available = space - (std::max(estimate * 0.8, 31.0) * count + 100);
    const double wanted = 125.0 * double(shown.size()) + (question ? 200 : 0);
    const double widgetRoom = available >= 0 ? std::min(available, wanted) : 0;

    const double room2 = space - widgetRoom - 12 - fixed;
    const double searchRoom2 = std::floor(room2 - 16 * n);
    double search = searchWished(wish, searchRoom2);
    double step = 0;
    double tile = 0;
    if (collapsed || search < 145) {
        step = std::min(std::max(std::floor(room2 / (n + 1)), 1.0), step0);
        tile = std::max(step - spacing, 8.0);
        // Cancels the glyph subtracted from the row's width below.
        search = glyph(tile);
    } else {
        const double q = std::floor((room2 - search) / n);
        step = q >= 1 ? std::min(q, step0) : std::min(step0, 1.0);
        tile = std::max(step - spacing, 8.0);
    }
    const double height = step + 6;
    const double width = height + search + step * n + 12 - glyph(tile);
    const double free = std::max(space - width, 0.0);

    WidgetPlan plan;
    double questionWidth = 0;
    const bool questionShown = question && shown.contains(*question);
    if (questionShown) {
        questionWidth = std::min(free, 332.0);
        // The question has its width already and must not also count among the cards that share
        // free2.
        shown.removeAll(*question);
    }
    const double free2 = free - questionWidth;
    const int fits = free2 > 0 ? int(std::floor(free2 / 125)) : 0;
    const int k = std::min(int(shown.size()), fits);
    if (k > 0) {
        // As k is limited by fits, a share is at least 125. One widget with 144 free gets 144 even
        // if its card wants 155; what a narrower card leaves over is not handed on.
        const double share = std::floor(free2 / k);
        const double card = std::clamp(std::round(tile * 3.1), 155.0, 192.0);
        const double clock = std::min(std::round(card * 0.66), 112.0);
        const double agent = std::max(card, 175.0);
        for (int i = 0; i < k; ++i) {
            const QString& key = shown.at(i);
            const QString identity = WidgetIdentity::ofKey(key);
            double w = card;
            if (const std::optional<QString> player = WidgetIdentity::mediaID(identity))
                w = playerWidth(*player);
            else if (identity == WidgetIdentity::clock)
                w = clock;
            else if (key == QLatin1String("tool:quarn") || key == QLatin1String("tool:chat")
                || key.endsWith(QLatin1String("/Quarn.app")))
                w = agent;
            plan.widths.insert(key, std::min(w, share));
        }
    }
    // A question narrower than 125 had all the free space to itself, so in that case the plan
    // holds no widgets at all.
    if (questionShown && questionWidth >= 125)
        plan.widths.insert(*question, questionWidth);
    plan.layout = StripLayout { tile, step, search, width, height };
    return plan;
}
