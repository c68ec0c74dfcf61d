#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SerialQueue;

// The icons of files and applications that the result list shows. Finding one
// reads the disk (a desktop entry, the file's type, the icon theme's folders, the
// image file), so it never happens on the main thread: a queue of its own asks the
// workspace, and the answer comes back on the main thread through ready(). Icons
// found are kept by path and size, a bounded number of them, and rows that show the
// same picture share one pixmap, so a row that comes back draws its icon at once.
// A file whose kind (its name's suffix) has shown one picture for every file of it
// so far shows that picture while its own look-up runs: new rows of known kinds
// are drawn whole in one paint, and the answer replaces the picture only if it
// differs.
class FileIcons : public QObject {
    Q_OBJECT
public:
    // Finds one icon at an edge length in pixels; any thread. A null image: none.
    using Lookup = std::function<QImage(const QString& path, int pixelSize)>;
    // At most this many paths are kept.
    static constexpr int keptPaths = 2048;
    // At most this many bytes of distinct pixmaps are kept for sharing.
    static constexpr int keptKiB = 8 * 1024;
    // At most this many kinds of files are remembered.
    static constexpr int keptKinds = 512;

    explicit FileIcons(Lookup lookup, QObject* parent = nullptr);
    // Waits for the look-up under way; the queued ones are dropped.
    ~FileIcons() override;

    // The icon of `path`, `size` points wide at `scale` device pixels per point,
    // when it is known (a null pixmap when there is none); otherwise the picture of
    // its kind when that is known, or empty, and a look-up starts unless one is
    // under way, and ready() follows. Main thread.
    std::optional<QPixmap> icon(const QString& path, int size, qreal scale);
    // Drops the queued look-ups of the paths that are not among these. Main thread.
    void keepOnly(const QSet<QString>& paths);

    // Look-ups are queued or running, or their answers not yet handed over.
    bool busy() const { return !inFlight_.isEmpty(); }
    // Blocks until the look-ups queued so far have run; their answers follow as
    // events (tests and benchmarks).
    void waitUntilIdle();

Q_SIGNALS:
    // The icon of `path` is known now.
    void ready(const QString& path);

private:
    struct Shared;
    struct Key {
        QString path;
        int pixels;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.path, key.pixels); }
    // What the answers for one kind of file at one size have shown.
    struct Kind {
        qint64 image = 0; // the picture of the first answer
        QPixmap picture;
        int answers = 0;
        bool mixed = false; // two answers differed: a picture of each file, not of the kind
    };
    void arrived(const Key& key, qreal scale, const QImage& image);
    std::optional<QPixmap> ofKind(const Key& key, qreal scale) const;

    std::shared_ptr<Shared> shared_;
    QCache<Key, QPixmap> byPath_;
    QCache<qint64, QPixmap> byImage_; // one pixmap per distinct image, cost in KiB
    QHash<Key, Kind> byKind_; // by suffix (in `path`) and size
    QSet<Key> inFlight_;
    std::unique_ptr<SerialQueue> queue_;
};
