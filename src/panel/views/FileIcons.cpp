#include "panel/views/FileIcons.h"

#include "base/Queues.h"

#include <QPointer>

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

// What the queue's thread shares with the main thread: the look-up, the keys still
// wanted (a look-up takes its key out when it starts, so a key queued twice is
// looked up once), and the answers not yet handed over. Answers that come while
// the main thread is busy are handed over together, and drawn in one paint.
struct FileIcons::Shared {
    struct Answer {
        Key key;
        qreal scale;
        QImage image;
    };
    Lookup lookup;
    std::mutex mutex;
    QSet<Key> wanted;
    std::vector<Answer> answers;
    bool handingOver = false;
};

namespace {
// The kind of a file: the suffix of its name in lower case ("pdf" of
// "Bericht.PDF"); none for a name without one, for a hidden name without another
// dot (".bashrc"), and for an application's entry (each shows its own icon).
QString suffixOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1 || dot == path.size() - 1)
        return {};
    QString suffix = path.mid(dot + 1).toLower();
    if (suffix == QLatin1String("desktop"))
        return {};
    return suffix;
}
} // namespace

FileIcons::FileIcons(Lookup lookup, QObject* parent)
    : QObject(parent)
    , shared_(std::make_shared<Shared>())
    , byPath_(keptPaths)
    , byImage_(keptKiB)
    , queue_(std::make_unique<SerialQueue>(QStringLiteral("local.delvane.icons")))
{
    shared_->lookup = std::move(lookup);
}

FileIcons::~FileIcons()
{
    queue_->cancelPending();
    queue_.reset(); // finishes the look-up under way; its answer finds us gone
}

std::optional<QPixmap> FileIcons::icon(const QString& path, int size, qreal scale)
{
    const Key key { path, std::max(1, int(std::lround(size * scale))) };
    if (const QPixmap* known = byPath_.object(key))
        return *known;
    const std::optional<QPixmap> guess = ofKind(key, scale);
    if (inFlight_.contains(key))
        return guess;
    inFlight_.insert(key);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->wanted.insert(key);
    }
    QPointer<FileIcons> self(this);
    queue_->async([shared = shared_, self, key, scale] {
        {
            std::lock_guard lock(shared->mutex);
            if (!shared->wanted.remove(key))
                return; // no longer shown, or looked up already
        }
        QImage image = shared->lookup ? shared->lookup(key.path, key.pixels) : QImage();
        std::lock_guard lock(shared->mutex);
        shared->answers.push_back({ key, scale, std::move(image) });
        if (std::exchange(shared->handingOver, true))
            return; // the hand-over already on its way takes this one too
        onMain([self, shared] {
            std::vector<Shared::Answer> answers;
            {
                std::lock_guard lock(shared->mutex);
                answers.swap(shared->answers);
                shared->handingOver = false;
            }
            if (self)
                for (const Shared::Answer& answer : answers)
                    self->arrived(answer.key, answer.scale, answer.image);
        });
    });
    return guess;
}

std::optional<QPixmap> FileIcons::ofKind(const Key& key, qreal scale) const
{
    const QString suffix = suffixOf(key.path);
    if (suffix.isEmpty())
        return std::nullopt;
    const auto kind = byKind_.constFind(Key { suffix, key.pixels });
    // Two answers that agree before it is trusted: the second file of a kind whose
    // files each have a picture of their own does not show the first one's.
    if (kind == byKind_.constEnd() || kind->mixed || kind->answers < 2 || kind->picture.devicePixelRatio() != scale)
        return std::nullopt;
    return kind->picture;
}

void FileIcons::arrived(const Key& key, qreal scale, const QImage& image)
{
    inFlight_.remove(key);
    QPixmap picture;
    if (!image.isNull()) {
        // Rows showing the same picture (every text file, every folder) share it.
        const qint64 id = image.cacheKey();
        if (const QPixmap* shared = byImage_.object(id); shared && shared->devicePixelRatio() == scale) {
            picture = *shared;
        } else {
            picture = QPixmap::fromImage(image);
            picture.setDevicePixelRatio(scale);
            const qsizetype kib = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
            byImage_.insert(id, new QPixmap(picture), int(std::min<qsizetype>(kib, keptKiB)));
        }
    }
    byPath_.insert(key, new QPixmap(picture));
    // A file that is gone says nothing about its kind.
    if (const QString suffix = suffixOf(key.path); !suffix.isEmpty() && !image.isNull()) {
        if (byKind_.size() >= keptKinds)
            byKind_.clear();
        Kind& kind = byKind_[Key { suffix, key.pixels }];
        if (kind.answers++ == 0) {
            kind.image = image.cacheKey();
            kind.picture = picture;
        } else if (kind.image != image.cacheKey()) {
            kind.mixed = true;
            kind.picture = QPixmap();
        }
    }
    Q_EMIT ready(key.path);
}

void FileIcons::keepOnly(const QSet<QString>& paths)
{
    std::lock_guard lock(shared_->mutex);
    for (auto it = inFlight_.begin(); it != inFlight_.end();) {
        if (paths.contains(it->path) || !shared_->wanted.contains(*it)) {
            ++it; // still shown, or its look-up is under way already
            continue;
        }
        shared_->wanted.remove(*it);
        it = inFlight_.erase(it);
    }
}

void FileIcons::waitUntilIdle()
{
    queue_->drain();
}
