#pragma once

#include "base/Steps.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Card;
class Model;
class QKeyEvent;
class QWidget;

// What the application object runs of the features, filled in by their folders:
// the tail of the launch, the shutdown order, the features' global hot keys, the
// keys they take from the application's windows, and the toast cards they open.
namespace Lifecycle {

// After the panel exists, outside the preview, in this order: "conversations",
// "quick tools", "catalogue", "refresh hooks", "calendar", "profiles", "dock".
Steps<Model&>& launch();
// At quit, in this order: "canvas", "tiling", "voice", "fans", "cleaner",
// "conversations", "awake", "quarn", "dock", "tracker", "pin".
Steps<Model&>& shutdown();

// A feature's global hot keys, by their signature ("DVWM"); called on the main
// thread for every press and release.
using HotKeyHandler = std::function<void(Model&, quint32 id, bool pressed)>;
void hotKey(quint32 signature, HotKeyHandler handler);
const HotKeyHandler* hotKeyHandler(quint32 signature);

// A key-down event of one of the application's windows that a feature takes
// before the panel model sees it (true: swallowed).
using KeyFilter = std::function<bool(Model&, const QKeyEvent&, QWidget* window)>;
void keyFilter(KeyFilter filter);
bool filterKey(Model& model, const QKeyEvent& event, QWidget* window);

// The panel stays open when the application resigns active (a write under way).
void keepOnResign(std::function<bool(const Model&)> keep);
bool keepsOnResign(const Model& model);

// A click on a toast card, in this order: "slack" (a card of a Slack room), "job".
// The first opener that takes the card ends it.
void cardOpener(const QString& name, std::function<bool(Model&, const Card&)> open);
void openCard(Model& model, const Card& card);

// The status item's face while the time tracker times: its title, length and
// tooltip; a click on it (true: handled); and what the clock leads to, for a tray
// that tells no click position (its menu entry, named `entry`).
struct StatusFace {
    QString title;
    int length = 30;
    bool imageLeading = false;
    QString toolTip;
    QString entry;
};
struct StatusClock {
    std::function<std::optional<StatusFace>(const Model&)> face;
    std::function<bool(Model&, double x)> click;
    std::function<void(Model&)> open;
};
void statusClock(StatusClock clock);
const StatusClock& clock();

} // namespace Lifecycle
