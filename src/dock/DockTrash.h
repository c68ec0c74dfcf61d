#pragma once

#include "base/Clock.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ShelfController;

// The user's Trash as the freedesktop rules lay it out: $XDG_DATA_HOME/Trash
// with files/ (the items under their names in the Trash) and info/ (one
// NAME.trashinfo per item: where it came from and when it was deleted).
namespace TrashFolder {

// $XDG_DATA_HOME/Trash.
QString dir();
// Makes the folder and those above it, each private to the user.
bool makeFolder(const QString& path);
// The names in `trash`'s files/ minus ".DS_Store" and ".localized"; 0 while
// the Trash was never made; none when it cannot be listed or the listing takes
// longer than `limitSeconds`.
std::optional<int> count(const QString& trash, double limitSeconds);
// Moves the item into `trash` under a name no other item there has, after
// writing its NAME.trashinfo. Answers the name in the Trash; throws Failure.
QString move(const QString& path, const QString& trash);
// The folders that never go to the Trash: the home folder, "/" and every folder
// that holds the Trash (links on the way resolved; a link itself may go).
bool refused(const QString& path, const QString& trash);
// Moves every item in order until `limitSeconds` have passed; answers one
// message per item that stayed where it was (refused, failed or out of time).
QStringList moveAll(const QStringList& paths, const QString& trash, double limitSeconds);

} // namespace TrashFolder

// The dock's Trash: its count, counted off the main thread and kept current by
// watching the folder, shown on every strip; opening it; moving dropped items
// into it. Owned by the controller; main thread only.
class DockTrash : public QObject {
    Q_OBJECT
public:
    explicit DockTrash(QObject* parent = nullptr);
    ~DockTrash() override;

    // Set while the own dock runs; nothing is counted or watched without it.
    QPointer<ShelfController> owner;
    // The last count; none while not counted or while the Trash cannot be read.
    std::optional<int> count;
    // The newest count request; the result of any other is dropped.
    QUuid ticket;
    // How long a count or a move may take before it gives up.
    static constexpr double countLimit = 5;
    static constexpr double moveLimit = 20;
    // A burst of changes in the folder (emptying thousands of items) becomes
    // one recount this long after the last.
    static constexpr double settleDelay = 0.2;
    // What counts the Trash off the main thread (TrashFolder::count by default).
    std::function<std::optional<int>(const QString& trash)> counter;
    // What opens the Trash in the file manager through Automation and answers
    // its count.
    static const QString finderScript;

    // The Trash folder ($XDG_DATA_HOME/Trash).
    static QString dir();
    // Counts anew in the background; the newest request's result is shown.
    void refresh();
    // Watches the folder while the dock runs; nothing when it does already.
    void observe();
    // Stores the count and shows it on every strip.
    void display(std::optional<int> value);
    // Drops a count on its way, stops watching and lets go of the owner.
    void stop();
    // Opens the Trash: through the file manager's script, else the folder directly,
    // else a toast asks for the permission.
    void open();
    // Moves the items into the Trash off the main thread; failures become one
    // toast "Papierkorb"; the count follows in every case.
    void recycle(const QStringList& paths);
    // Whether the folder is watched now.
    bool watching() const;
    // A change was seen and the recount waits for the folder to settle.
    bool settling() const { return settle_.active(); }

private:
    void changed();
    std::unique_ptr<QFileSystemWatcher> watch_;
    TimerHandle settle_;
};

// How a strip shows the Trash's count.
namespace DockTrashLook {
// "Papierkorb · zum Öffnen klicken" (not counted), "Papierkorb · leer" (0),
// else "Papierkorb · " + the count + " Einträge" (also for one).
QString tooltip(std::optional<int> count);
// The badge's text: the count below 100, else "99+".
QString badge(int count);
// The badge's width: 20, or 28 for "99+".
int badgeWidth(int count);
} // namespace DockTrashLook
