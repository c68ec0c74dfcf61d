#pragma once

#include "dock/DockLayout.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How large a strip's tiles are, how wide its search field is, and which
// expanded widgets get room: tiles shrink before widgets are dropped, so that
// the row fits the screen.
struct WidgetPlan {
    StripLayout layout;
    QMap<QString, double> widths; // slot key to widget width, without its icon square

    double extra() const;

    // The small card's width of a music player (its identity): the player's
    // inline width, the demo player's under "--widget-test".
    static std::function<double(const QString&)> playerWidth;

    // `slots` without the utility buttons, `utilities` how many of those the strip
    // has; `expanded` the widget keys by priority; `space` the width there is;
    // `size` the wanted tile size; `spacing` the style's; `collapsed` the search
    // shows only its glyph.
    static WidgetPlan make(const QStringList& slots, const QStringList& expanded, double space, double size,
        double spacing, const std::optional<QString>& question, bool collapsed, int utilities);
};
