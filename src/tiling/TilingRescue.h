#pragma once

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class SerialQueue;
class TilingWindow;

// The frames the tiling manager took over, kept on disk while it runs, so that a
// start after a crash (or a kill that left no time to restore) gives the windows
// back first. One small JSON file, mode 0600, in the private runtime folder.
class TilingRescue {
public:
    // One window as it was when it was taken over.
    struct Entry {
        qint64 id = 0;
        qint32 pid = 0;
        quint64 element = 0; // its accessibility element within the process
        QRectF original;
        bool parked = false; // the manager had minimised it

        bool operator==(const Entry&) const = default;
    };

    // The file in the runtime folder, unless tests name another.
    explicit TilingRescue(QString path = {});

    const QString& path() const { return path_; }
    // Main thread. Writes at once the windows now managed (nothing when that is what the
    // file holds already), those in `parking` as parked already; an empty list
    // removes the file. A write that fails leaves the file as it was and is tried
    // again at the next change.
    void keep(const QList<std::shared_ptr<TilingWindow>>& windows, const QSet<qint64>& parking = {});
    // The same for windows another feature moves.
    void keep(const QList<Entry>& entries);
    // The same, written by `queue` when it comes to it, unless a later keep came
    // first: for a change that no move waits for (a window taken over, one gone,
    // one shown again), so that the main thread does not wait for the disk.
    void keepLater(const QList<std::shared_ptr<TilingWindow>>& windows, SerialQueue& queue);
    // Removes the file (and its spare). Any thread.
    void clear() const;
    // What a run that ended without giving the windows back left behind: none
    // when there is no file, or when the run that wrote it is still going (another
    // instance of this program with that process id). A file that cannot be read
    // as ours gives none and is moved aside ("tiling-frames.json.defekt-…").
    std::optional<QList<Entry>> leftover() const;
    // Gives each window that still belongs to its process its frame back,
    // un-minimising those the manager had parked. Worker queue.
    static void restore(const QList<Entry>& entries);

    // The largest file read back.
    static constexpr qint64 maximumBytes = 1 << 20;

private:
    static QList<Entry> entriesOf(const QList<std::shared_ptr<TilingWindow>>& windows, const QSet<qint64>& parking);
    // What was written, and which keep was asked for last; shared with the writes
    // still queued.
    struct State {
        std::mutex mutex;
        QList<Entry> written;
        std::atomic<quint64> asked = 0; // not under the mutex: asking never waits for a write
    };
    void write(State& state, const QList<Entry>& entries) const;

    QString path_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
