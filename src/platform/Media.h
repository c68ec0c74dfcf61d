#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The music players of the session: their state, their controls and their cover
// pictures. A player is named by an id: "com.spotify.client" for Spotify,
// "com.apple.Music" for the session's other music player (the first one found
// that is not Spotify), or the full bus name of any one player.
//
// call() and artwork() block and run on the player's own queue; running(),
// observe() and forget() run on the main thread.
class Media {
public:
    virtual ~Media() = default;

    // Every call to a player ends after this long at the latest; a player that
    // has not answered by then counts as failed.
    static constexpr int callMilliseconds = 5000;
    // A cover picture of this many bytes or more is not read.
    static constexpr qint64 artworkLimit = 12'000'000;

    // Whether the player runs now.
    virtual bool running(const QString& id) = 0;
    // Sends `action` with `value` and answers the player's state afterwards, as one
    // line of JSON: "playing", "title", "artist", "album", "art", "position",
    // "duration", "volume", "shuffle", "loop". Actions: "" (none), "next",
    // "previous", "play" (play or pause), "seek" (seconds), "volume" (0 to 100),
    // "shuffle", "repeat" (both toggle); other words do nothing. Throws Failure.
    virtual QByteArray call(const QString& id, const QString& action, double value) = 0;
    // The bytes of the current track's cover whose address the state answered as
    // `art` (a local file, or a picture the player hands out itself); none when
    // there is none, it cannot be read, or it reaches artworkLimit.
    virtual std::optional<QByteArray> artwork(const QString& id, const QString& art) = 0;
    // Calls `changed` on the main thread whenever the player announces a change;
    // a token for forget(), 0 when nothing can be watched.
    virtual quint64 observe(const QString& id, std::function<void()> changed) = 0;
    virtual void forget(quint64 token) = 0;
};

Media& media();
// Serves `backend` until the next reset: tests hand in their own (the real one on
// a private bus). The sim backend is in platform/sim/SimMedia.h.
void installMedia(std::unique_ptr<Media> backend);

// Whether a cover address may be loaded over the network: https only, on a host
// that is one of Spotify's image servers or ends in "." and one of them.
bool webArtworkAllowed(const QUrl& url);

// The bytes of a raw-data literal as a player prints it in source form:
// "«data " and a four-character type code, then the bytes as pairs of hexadecimal
// digits (either case), closed by "»". The first "«data " and the last "»" count; a
// single digit left over is dropped. None for anything else: no literal, nothing
// after the type code, a character that is no digit, text that is not UTF-8.
std::optional<QByteArray> rawDataLiteral(const QByteArray& output);
