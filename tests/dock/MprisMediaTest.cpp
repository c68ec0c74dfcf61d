/*
 * Drives MusicState through the real MPRIS backend against player processes on a private session
 * bus. SetUp starts the bus before it installs the backend and writes a small cover; a test then
 * starts its players and refreshes a state, whose results arrive through the event loop and are
 * awaited with waitUntil. Commands are checked at both ends: in the state that is read back and in
 * the log the player writes. Covers come from a local file or from an image server on the loopback
 * interface.
 */
#include "platform/real/MprisMedia.h"
#include "dock/MusicState.h"
#include "platform/Media.h"

#include "support/PrivateBus.h"
#include "support/TestEnv.h"
#include "support/dock/FakeCoverServer.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A fake player of ours on a private session bus, and the real MPRIS backend.
struct MprisMediaTest : ::testing::Test {
    void SetUp() override
    {
        // The bus has to run before the backend is installed and before a player starts, as both
        // are meant to use this bus and not the user's own.
        ASSERT_TRUE(bus.start()) << bus.problem().toStdString();
        // Covers on the web go to a port on the loopback interface where
        // nothing listens, unless a test routes them to its own server.
        installMedia(std::make_unique<MprisMedia>(WebRoute { {}, nowhere(), 2000 }));
        // Width and height differ, so a cover of size 6 by 5 can be told from a swapped or square
        // one.
        QImage image(6, 5, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        env.write(QStringLiteral("cover.png"), bytes);
    }

    void TearDown() override
    {
        // This runs before the members are destroyed, so the players are gone while the bus and
        // the test's home still exist. Waiting after the kill keeps a QProcess from being deleted
        // while its process runs.
        for (QProcess* player : players) {
            player->kill();
            player->waitForFinished();
            delete player;
        }
    }

    void startPlayer(const QString& name, const QString& title, const QString& art)
    {
        auto* player = new QProcess;
        // Listed before the start, so that TearDown also frees a player whose start fails the
        // assertion below.
        players.append(player);
        player->start(QStringLiteral(DELVANE_FAKE_MPRIS),
            { name, title, QStringLiteral("Die Ärzte"), QStringLiteral("Album"), art, log() });
        // The player's first output serves as its sign of readiness; without the wait a refresh
        // could look at the bus too early.
        ASSERT_TRUE(player->waitForReadyRead(30000)) << player->readAllStandardError().toStdString();
    }

    static QNetworkProxy nowhere() { return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1); }
    QString log() const { return env.path(QStringLiteral("player.log")); }
    // The log grows over the whole test, so expectations list the commands since its start. A file
    // that does not exist yet counts as no commands.
    QStringList logged() const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    TestEnv env;
    PrivateBus bus;
    QList<QProcess*> players;
};

TEST_F(MprisMediaTest, TitleArtistPositionAndCoverShowAndPlayPauseReachesThePlayer)
{
    MusicState state(MusicState::musicId);
    // An empty action is a plain read, and `true` forces it. With no player there is nothing to
    // wait for: the message is set when refresh returns.
    state.refresh({}, 0, true);
    EXPECT_EQ(state.message(), "Player öffnen") << "no player on the bus yet";

    startPlayer(QStringLiteral("fake"), QStringLiteral("Westerland"),
        QUrl::fromLocalFile(env.path(QStringLiteral("cover.png"))).toString());
    state.refresh({}, 0, true);
    ASSERT_TRUE(waitUntil([&] { return !state.fetching(); }, 30));
    EXPECT_EQ(state.message(), "");
    EXPECT_EQ(state.track().title, "Westerland");
    EXPECT_EQ(state.track().artist, "Die Ärzte");
    EXPECT_EQ(state.track().position, 42);
    EXPECT_EQ(state.track().duration, 200);
    EXPECT_EQ(state.track().volume, 50);
    EXPECT_FALSE(state.track().playing);
    // The cover has a wait of its own because it can arrive after the track, when fetching() is
    // already false.
    ASSERT_TRUE(waitUntil([&] { return !state.cover().isNull(); }, 30)) << "the local artUrl is read";
    EXPECT_EQ(state.cover().size(), QSize(6, 5));

    state.refresh(QStringLiteral("play"), 0, false);
    ASSERT_TRUE(waitUntil([&] { return state.track().playing; }, 30));
    // The action `play` reaches the player as the toggle PlayPause, not as Play.
    EXPECT_EQ(logged(), QStringList { "PlayPause" });

    state.refresh(QStringLiteral("seek"), 90, false);
    ASSERT_TRUE(waitUntil([&] { return state.track().position == 90; }, 30));
    // The state counts volume from 0 to 100, MPRIS from 0 to 1. The fraction goes before the
    // conversion: 30.4 becomes 30 and is sent as 0.3, not 0.304.
    state.refresh(QStringLiteral("volume"), 30.4, false);
    ASSERT_TRUE(waitUntil([&] { return state.track().volume == 30; }, 30));
    state.refresh(QStringLiteral("repeat"), 0, false);
    ASSERT_TRUE(waitUntil([&] { return state.track().loop; }, 30));
    // Each action waited for its effect before the next was sent, which fixes the order of these
    // entries.
    EXPECT_EQ(logged(), (QStringList { "PlayPause", "SetPosition", "Set Volume 0.3", "Set LoopStatus Playlist" }));
}

TEST_F(MprisMediaTest, PlayersAreFoundByNameAndTheirChangesForceAReread)
{
    startPlayer(QStringLiteral("spotify"), QStringLiteral("Spotify Song"), QStringLiteral("https://i.scdn.co/image/1"));
    startPlayer(QStringLiteral("vlc"), QStringLiteral("Local Song"), {});

    MusicState spotify(MusicState::spotifyId);
    MusicState music(MusicState::musicId);
    spotify.refresh({}, 0, true);
    music.refresh({}, 0, true);
    ASSERT_TRUE(waitUntil([&] { return !spotify.fetching() && !music.fetching(); }, 30));
    EXPECT_EQ(spotify.track().title, "Spotify Song");
    EXPECT_TRUE(spotify.track().artwork());
    EXPECT_EQ(music.track().title, "Local Song") << "the other player stands for Music";

    // Another program starts Spotify playing: its change notice rereads Spotify only.
    spotify.watch();
    music.watch();
    // A connection under its own name acts as a separate client, so the backend learns of the
    // change from the bus alone.
    QDBusConnection other = QDBusConnection::connectToBus(QString::fromLatin1(bus.address()), "other-client");
    other.call(QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.spotify"),
        QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Player"),
        QStringLiteral("PlayPause")));
    EXPECT_TRUE(waitUntil([&] { return spotify.track().playing; }, 30));
    // Lets notices still under way arrive; otherwise the next check could pass merely by being
    // early.
    drainEvents();
    EXPECT_FALSE(music.track().playing);
    spotify.unwatch();
    music.unwatch();
    // Connection names hold for the whole process. If this one stayed registered, a later
    // connectToBus with the same name would return the link to this test's bus.
    QDBusConnection::disconnectFromBus("other-client");
}

// The player has started and shown itself, so this is the case of a silent player, not of an
// absent one: it ends in "Player prüfen" instead of "Player öffnen".
TEST_F(MprisMediaTest, APlayerThatNeverAnswersIsGivenUpOnInTime)
{
    startPlayer(QStringLiteral("stuck"), QStringLiteral("Song"), {});
    MusicState state(MusicState::musicId);
    state.refresh({}, 0, true);
    ASSERT_TRUE(waitUntil([&] { return !state.fetching(); }, 30));
    EXPECT_EQ(state.message(), "Player prüfen");
}

TEST_F(MprisMediaTest, AnOversizedLocalCoverIsNotRead)
{
    QFile big(env.path(QStringLiteral("big.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The limit itself is already too large: a file of exactly artworkLimit bytes is refused.
    ASSERT_TRUE(big.resize(Media::artworkLimit));
    big.close();
    MprisMedia backend(WebRoute { {}, nowhere(), 2000 });
    EXPECT_FALSE(backend.artwork({}, QUrl::fromLocalFile(big.fileName()).toString()));
    EXPECT_FALSE(backend.artwork({}, QStringLiteral("http://i.scdn.co/image/1"))) << "never over plain http";
    // The same backend does read the small cover, so the refusals above do not come from a backend
    // that reads nothing.
    EXPECT_TRUE(backend.artwork({}, QUrl::fromLocalFile(env.path(QStringLiteral("cover.png"))).toString()));
}

// Spotify's cover comes from its https address: the real backend reads it from
// the image server (ours, on the loopback interface) and the player shows it.
TEST_F(MprisMediaTest, SpotifysCoverIsReadFromItsImageServer)
{
    FakeCoverServer server(env.path(QStringLiteral("certificates")), { QStringLiteral("i.scdn.co") });
    ASSERT_TRUE(server.ready()) << server.problem().toStdString();
    QFile cover(env.path(QStringLiteral("cover.png")));
    ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
    // Answers are keyed by host and path without the scheme, the same form that requests()
    // reports.
    server.answer(QStringLiteral("i.scdn.co/image/ab67616d"), { 200, cover.readAll() });
    // Replaces the backend from SetUp before the first refresh. The server's root certificate lets
    // the https connection be accepted, and the proxy leads the public host name to the loopback
    // server.
    installMedia(std::make_unique<MprisMedia>(WebRoute { { server.root() }, server.proxy(), 5000 }));
    startPlayer(
        QStringLiteral("spotify"), QStringLiteral("Spotify Song"), QStringLiteral("https://i.scdn.co/image/ab67616d"));
    MusicState spotify(MusicState::spotifyId);
    spotify.refresh({}, 0, true);
    ASSERT_TRUE(waitUntil([&] { return !spotify.cover().isNull(); }, 30));
    EXPECT_EQ(spotify.cover().size(), QSize(6, 5));
    // One entry shows both the address asked for and that the cover was fetched once.
    EXPECT_EQ(server.requests(), QStringList { QStringLiteral("i.scdn.co/image/ab67616d") });
}

} // namespace
