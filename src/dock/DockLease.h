#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <utility>

// A run of positions in a list of Dock tiles, from `start` up to, not including, `end`.
struct TileRange {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const TileRange&) const = default;
};

// The program's access to the system Dock (platform/SystemDock.h): its preferences
// domain, whether it stands at the bottom of the screen, the placeholder run the
// pinned search bar lies over, and its restart. Main thread.
namespace DockSlot {

// The Dock's preferences domain; systemDock() reads and writes it.
inline const QString domain = QStringLiteral("com.apple.dock");
// The Dock's list of folder and stack tiles, where the placeholder run goes.
inline const QString key = QStringLiteral("persistent-others");
// The tile types of the placeholder run, in order: a small spacer, five spacers,
// a small spacer.
const QStringList& group();

// Whether the Dock stands at the bottom of the screen: "orientation" is "bottom",
// or missing, or no text.
bool bottom();
// The Dock's current "persistent-others" list (empty when missing). Throws
// Failure when it is no list of dictionaries.
QVariantList list();
// The positions of the one placeholder run in a tile list; none when there is
// none or more than one.
std::optional<TileRange> slot(const QVariantList& tiles);
// Adds (`add`) or removes the program's placeholder run and records "dockPinned";
// restarts the Dock when `refresh`. Throws Failure with the message to show.
void change(bool add, bool refresh);
// The tile units the Dock holds without minimised windows: its applications,
// recent applications and other tiles (a small spacer counts half), the running
// applications it does not keep, and 2 for the Finder and the Trash.
double baseSlots();
// Sends the running Dock process the terminate signal, after which the system
// starts it again; nothing when none runs.
void restartDock();

} // namespace DockSlot

// The lease on the system Dock's preferences while the own dock is on: the Dock
// hides itself, with a long delay before it shows. What the Dock held before is
// saved once in "shelfPreviousValues" and given back by restore(). Where the
// desktop has no such Dock (Linux) there is nothing to lease: acquire() and
// restore() do nothing. Main thread.
class DockLease {
public:
    virtual ~DockLease() = default;

    // The leased values: "autohide" true, "autohide-delay" 3.0 seconds.
    static const QList<std::pair<QString, QVariant>>& desired();

    // Takes the lease and restarts the Dock. Throws Failure with the message to
    // show: the Dock is not at the bottom, or its settings could not be written
    // (then they are given back first).
    virtual void acquire();
    // Gives back what the Dock still holds of the lease; restarts the Dock when
    // `restartNow` and a lease was taken. Never fails: when the Dock's settings
    // cannot be written the record stays for a later call.
    virtual void restore(bool restartNow);
    // Restarts the Dock (DockSlot::restartDock).
    virtual void restart();
};
