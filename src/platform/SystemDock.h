#pragma once

#include <QPointF>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The system's own dock (the Mac's Dock process with its preferences domain
// "com.apple.dock"): its settings, its process and its windows. The own dock
// leases it, the search bar is pinned into it, and the bar measures it, all
// through this.
//
// Preference values are property-list values: bool, whole numbers (qint64),
// floating point (double), QString, QVariantList and QVariantMap; an invalid
// QVariant stands for a missing key. Main thread.
class SystemDock {
public:
    virtual ~SystemDock() = default;

    // Whether the desktop has such a dock at all. Linux desktops have none of
    // that kind (their panels keep no such preferences), so there is nothing to
    // lease, pin into or measure.
    virtual bool present() const = 0;

    // One value of the domain as the program's copy of it holds it; invalid when
    // the key is missing.
    virtual QVariant value(const QString& key) = 0;
    // Writes one value into the program's copy; an invalid value removes the key.
    // The dock sees it after the next synchronize().
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    // Writes the program's changes to the domain and reads what the dock changed
    // since; false when that failed.
    virtual bool synchronize() = 0;

    // The process id of the running dock; none when it does not run.
    virtual std::optional<qint32> process() = 0;
    // Sends that process the terminate signal; the system starts the dock again,
    // and it reads its preferences anew.
    virtual void terminate(qint32 pid) = 0;

    // The window level of the dock's own windows.
    virtual int windowLevel() const = 0;
    // The number of the topmost window at a point, over the windows of every
    // application; 0 when there is none. The point is in global coordinates with
    // the origin at the bottom left of the main screen (y upwards).
    virtual quint32 windowAt(const QPointF& point) = 0;
};

SystemDock& systemDock();
// Serves `backend` until the next reset (tests). The sim backend is in
// platform/sim/SimSystemDock.h.
void installSystemDock(std::unique_ptr<SystemDock> backend);
