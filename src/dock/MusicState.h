#pragma once

#include "base/Clock.h"
#include "base/Queues.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// What a music player answered about its current track.
struct NowTrack {
    QString title;
    QString artist;
    QString album;
    // The cover's address as the player gave it.
    QString art;
    double position = 0; // seconds, when it answered
    double duration = 0; // seconds
    double volume = 0; // 0 to 100
    bool playing = false;
    bool shuffle = false;
    bool loop = false;

    // The player's answer: one JSON object with all ten keys of their types;
    // none for anything less. Other keys are passed over.
    static std::optional<NowTrack> decode(const QByteArray& answer);
    // The cover address the card may load over the network: https only, on a
    // host that is, or ends in "." and, one of the allowed image servers.
    std::optional<QUrl> artwork() const;

    bool operator==(const NowTrack&) const = default;
};

// The state of one music player: its track, its cover, a short message instead
// of the player ("Player öffnen", "Automation erlauben", "Player prüfen"), its
// commands and the width its small card wants. Three live for the whole process;
// main thread only, the player's calls run one at a time on its own queue.
class MusicState : public QObject {
    Q_OBJECT

public:
    static MusicState& music();
    static MusicState& spotify();
    // Never talks to a player.
    static MusicState& demo();

    static inline const QString musicId = QStringLiteral("com.apple.Music");
    static inline const QString spotifyId = QStringLiteral("com.spotify.client");
    static inline const QString demoId = QStringLiteral("demo");
    // A state read this soon after the last finished call is held back.
    static constexpr double holdSeconds = 12;
    // Width requests within this long become one.
    static constexpr double widthDelay = 0.16;

    // A player of its own (the three above, and tests).
    explicit MusicState(QString id);
    ~MusicState() override;

    const QString& id() const { return id_; }
    const NowTrack& track() const { return track_; }
    const QImage& cover() const { return cover_; }
    const QString& message() const { return message_; }
    bool fetching() const { return fetching_; }
    int subscribers() const { return subscribers_; }
    bool watching() const { return observer_ != 0; }

    // Sends `action` (empty: a state read only) and reads the state. A state read
    // waits while another is on its way and, unless forced, within the hold.
    void refresh(const QString& action, double value = 0, bool force = false);
    // One more card watches: the player's change notices make forced reads.
    void watch();
    // A card stops watching; the last one ends the notices.
    void unwatch();
    // Loads the cover of the track `key` names (artist, album, title).
    void loadArtwork(const QString& key);
    // Asks the dock, a moment later, to plan the strips of this player again.
    void scheduleWidth();

    // The width the small card wants, in points.
    double inlineWidth() const;
    // The position now, extrapolated from the last answer.
    double elapsed() const;

Q_SIGNALS:
    // After every change of track, cover or message.
    void changed();
    // The small card's width may have changed: the strips showing this player's
    // card plan their widgets again (only while the own dock is on).
    void widthChanged(const QString& id);

private:
    void setTrack(NowTrack track);
    void setCover(QImage cover);
    void finish(const QString& action, std::optional<NowTrack> track, const QString& failure);

    QString id_;
    NowTrack track_;
    QImage cover_;
    TimerHandle pendingWidth_;
    QString message_;
    std::optional<double> updated_; // none: never, so the first read is never held
    SerialQueue queue_;
    bool fetching_ = false;
    QString artKey_;
    quint64 observer_ = 0;
    int subscribers_ = 0;
};
