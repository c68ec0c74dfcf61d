#include "dock/MusicState.h"

#include "base/LaunchOptions.h"
#include "dock/ShelfController.h"
#include "panel/AppShell.h"
#include "platform/Media.h"

#include <QFont>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cmath>

namespace {
bool dockOn()
{
    ShelfController* shelf = appShell().shelf();
    return shelf && shelf->active;
}
} // namespace

std::optional<NowTrack> NowTrack::decode(const QByteArray& answer)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto has
        = [&](const char* key, QJsonValue::Type type) { return object.value(QLatin1String(key)).type() == type; };
    for (const char* key : { "title", "artist", "album", "art" })
        if (!has(key, QJsonValue::String))
            return std::nullopt;
    for (const char* key : { "position", "duration", "volume" })
        if (!has(key, QJsonValue::Double))
            return std::nullopt;
    for (const char* key : { "playing", "shuffle", "loop" })
        if (!has(key, QJsonValue::Bool))
            return std::nullopt;
    NowTrack track;
    track.title = object.value(QLatin1String("title")).toString();
    track.artist = object.value(QLatin1String("artist")).toString();
    track.album = object.value(QLatin1String("album")).toString();
    track.art = object.value(QLatin1String("art")).toString();
    track.position = object.value(QLatin1String("position")).toDouble();
    track.duration = object.value(QLatin1String("duration")).toDouble();
    track.volume = object.value(QLatin1String("volume")).toDouble();
    track.playing = object.value(QLatin1String("playing")).toBool();
    track.shuffle = object.value(QLatin1String("shuffle")).toBool();
    track.loop = object.value(QLatin1String("loop")).toBool();
    return track;
}

std::optional<QUrl> NowTrack::artwork() const
{
    if (art.isEmpty())
        return std::nullopt;
    const QUrl url(art, QUrl::StrictMode);
    if (!webArtworkAllowed(url))
        return std::nullopt;
    return url;
}

MusicState& MusicState::music()
{
    static auto* state = new MusicState(musicId);
    return *state;
}

MusicState& MusicState::spotify()
{
    static auto* state = new MusicState(spotifyId);
    return *state;
}

MusicState& MusicState::demo()
{
    static auto* state = new MusicState(demoId);
    return *state;
}

MusicState::MusicState(QString id)
    : id_(std::move(id))
    , queue_(QStringLiteral("local.delvane.player"))
{
}

MusicState::~MusicState()
{
    pendingWidth_.cancel();
    if (observer_)
        media().forget(observer_);
    // The queue's destructor finishes what is queued; its results find no one.
}

void MusicState::refresh(const QString& action, double value, bool force)
{
    if (id_ == demoId || launchOptions().dockUi)
        return;
    const bool read = action.isEmpty();
    if (read) {
        if (fetching_)
            return;
        if (!force && updated_ && appClock().now() - *updated_ < holdSeconds)
            return;
    }
    if (!media().running(id_)) {
        setTrack({});
        setCover({});
        artKey_.clear();
        message_ = QStringLiteral("Player öffnen");
        Q_EMIT changed();
        return;
    }
    if (read)
        fetching_ = true;
    QPointer<MusicState> self(this);
    const QString id = id_;
    queue_.async([self, id, action, value] {
        std::optional<NowTrack> track;
        QString failure;
        try {
            track = NowTrack::decode(media().call(id, action, value));
            if (!track)
                failure = QStringLiteral("Die Antwort des Players ist unvollständig.");
        } catch (const std::exception& thrown) {
            failure = errorText(thrown);
            if (failure.isEmpty())
                failure = QStringLiteral("Der Player antwortet nicht.");
        }
        onMain([self, action, track, failure] {
            if (self)
                self->finish(action, track, failure);
        });
    });
}

void MusicState::finish(const QString& action, std::optional<NowTrack> track, const QString& failure)
{
    if (action.isEmpty())
        fetching_ = false;
    updated_ = appClock().now();
    if (!track) {
        message_ = failure.contains(QLatin1String("-1743")) ? QStringLiteral("Automation erlauben")
                                                            : QStringLiteral("Player prüfen");
        Q_EMIT changed();
        return;
    }
    message_.clear();
    setTrack(*track);
    const QString key = track_.artist + u'\n' + track_.album + u'\n' + track_.title;
    if (key != artKey_) {
        artKey_ = key;
        setCover({});
        // A cover the player hands out, or one of the image servers' addresses;
        // never another web address.
        const bool web = track_.art.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)
            || track_.art.startsWith(QLatin1String("http:"), Qt::CaseInsensitive);
        if (!track_.title.isEmpty() && (!web || track_.artwork()))
            loadArtwork(key);
    }
    Q_EMIT changed();
}

void MusicState::loadArtwork(const QString& key)
{
    if (id_ == demoId)
        return;
    QPointer<MusicState> self(this);
    const QString id = id_;
    const QString art = track_.art;
    queue_.async([self, id, art, key] {
        std::optional<QByteArray> bytes;
        try {
            bytes = media().artwork(id, art);
        } catch (const std::exception&) {
            return;
        }
        if (!bytes || bytes->size() >= Media::artworkLimit)
            return;
        QImage image = QImage::fromData(*bytes);
        onMain([self, key, image] {
            if (self && self->artKey_ == key) {
                self->setCover(image);
                Q_EMIT self->changed();
            }
        });
    });
}

void MusicState::setTrack(NowTrack track)
{
    const bool wider = track.title != track_.title || track.art != track_.art;
    track_ = std::move(track);
    if (wider)
        scheduleWidth();
}

void MusicState::setCover(QImage cover)
{
    const bool flipped = cover.isNull() != cover_.isNull();
    cover_ = std::move(cover);
    if (flipped)
        scheduleWidth();
}

void MusicState::watch()
{
    ++subscribers_;
    if (observer_ || id_ == demoId)
        return;
    QPointer<MusicState> self(this);
    observer_ = media().observe(id_, [self] {
        if (self && self->message_.isEmpty())
            self->refresh({}, 0, true);
    });
}

void MusicState::unwatch()
{
    subscribers_ = std::max(0, subscribers_ - 1);
    if (subscribers_ == 0 && observer_) {
        media().forget(observer_);
        observer_ = 0;
    }
}

void MusicState::scheduleWidth()
{
    if (id_ == demoId || !dockOn())
        return;
    pendingWidth_.cancel();
    QPointer<MusicState> self(this);
    pendingWidth_ = appClock().after(widthDelay, this, [self] {
        if (self && dockOn())
            Q_EMIT self->widthChanged(self->id_);
    });
}

double MusicState::inlineWidth() const
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    const double t = QFontMetricsF(font).horizontalAdvance(track_.title.left(160));
    double width = t >= 86 ? t + 30 : 116;
    if (!cover_.isNull() || track_.artwork())
        width += 32;
    return std::min(std::ceil(width), 270.0);
}

double MusicState::elapsed() const
{
    double p = track_.position;
    if (track_.playing && updated_)
        p += appClock().now() - *updated_;
    p = std::max(p, 0.0);
    return std::min(p, track_.duration);
}
