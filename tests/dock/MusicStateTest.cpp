/*
 * Checks MusicState against a simulated player whose answers, cover output and notices the tests
 * set by hand. A refresh goes to the simulation, which records the call; the JSON answer is
 * decoded into a track, and a cover is read separately when the track calls for one. Reads finish
 * through the event loop, so tests wait for fetching() to end or drain events before they claim
 * that nothing happened. Holds, elapsed time and debouncing run on the test clock, which moves
 * when a test advances it.
 */
#include "dock/MusicState.h"
#include "dock/ShelfController.h"
#include "platform/Media.h"
#include "platform/sim/SimMedia.h"

#include "support/RecordingShell.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QString music = MusicState::musicId;

// Builds a complete, valid answer: paused at 10 of 200 seconds, volume 50. Tests change or remove
// single keys to make it invalid.
QJsonObject answerObject(const QString& title, const QString& album = QStringLiteral("Album"), const QString& art = {},
    double position = 10, bool playing = false)
{
    return QJsonObject { { "playing", playing }, { "title", title }, { "artist", "Artist" }, { "album", album },
        { "art", art }, { "position", position }, { "duration", 200.0 }, { "volume", 50.0 }, { "shuffle", false },
        { "loop", false } };
}

QByteArray answer(const QString& title, const QString& album = QStringLiteral("Album"), const QString& art = {},
    double position = 10, bool playing = false)
{
    return QJsonDocument(answerObject(title, album, art, position, playing)).toJson(QJsonDocument::Compact);
}

QByteArray png(QColor colour = Qt::red)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps the bytes as AppleScript prints raw data: a four-letter type code, then two hex digits for
// each byte, between guillemets.
QByteArray literal(const QByteArray& bytes)
{
    return QByteArray("«data PNGf") + bytes.toHex().toUpper() + QByteArray("»");
}

struct MusicStateTest : ::testing::Test {
    // Each test starts with a running player that has a valid answer; the second, empty part of an
    // answer is the error text.
    MusicStateTest()
    {
        simMedia().setRunning(music, true);
        simMedia().answer(music, { answer(QStringLiteral("Song")), {} });
    }

    // Refreshes and waits for the outcome on the main thread.
    void read(MusicState& state, bool force = false)
    {
        // Without force, a refresh inside the hold starts nothing; fetching() is then false at
        // once and the wait ends without a new call.
        state.refresh({}, 0, force);
        ASSERT_TRUE(waitUntil([&] { return !state.fetching(); }));
    }

    TestEnv env;
};

TEST_F(MusicStateTest, TheAnswerMustCarryEveryKeyOfItsType)
{
    struct Case {
        const char* what;
        std::function<void(QJsonObject&)> edit;
        bool decodes;
    };
    // Extra keys are ignored, but a missing key or a wrong JSON type rejects the whole answer.
    // Nothing is converted: the text "10" is no position, and the number 0 is not a false shuffle.
    const Case cases[] = {
        { "complete", [](QJsonObject&) {}, true },
        { "an extra key", [](QJsonObject& o) { o.insert("rating", 5); }, true },
        { "no loop", [](QJsonObject& o) { o.remove("loop"); }, false },
        { "no playing", [](QJsonObject& o) { o.remove("playing"); }, false },
        { "position as text", [](QJsonObject& o) { o.insert("position", "10"); }, false },
        { "shuffle as number", [](QJsonObject& o) { o.insert("shuffle", 0); }, false },
        { "title as null", [](QJsonObject& o) { o.insert("title", QJsonValue()); }, false },
    };
    for (const Case& c : cases) {
        QJsonObject object = answerObject(QStringLiteral("Song"));
        c.edit(object);
        EXPECT_EQ(NowTrack::decode(QJsonDocument(object).toJson()).has_value(), c.decodes) << c.what;
    }
    EXPECT_FALSE(NowTrack::decode({})) << "the empty answer of a player that quit";
    // Valid JSON is not enough: the top level must be an object.
    EXPECT_FALSE(NowTrack::decode("[1]"));

    // Through the player: an answer without "loop" is a failure, the track stays.
    MusicState state(music);
    read(state);
    ASSERT_EQ(state.track().title, "Song");
    QJsonObject partial = answerObject(QStringLiteral("Other"));
    partial.remove("loop");
    simMedia().answer(music, { QJsonDocument(partial).toJson(), {} });
    // Forced, because the clock has not moved since the first read and a plain one would be held.
    read(state, true);
    EXPECT_EQ(state.message(), "Player prüfen");
    EXPECT_EQ(state.track().title, "Song");
}

TEST_F(MusicStateTest, OnlySecureAddressesOfTheImageServersAreLoaded)
{
    struct Case {
        const char* art;
        bool loads;
    };
    // A host must be an image domain or lie below it at a dot. So `evilscdn.co` fails although it
    // ends in `scdn.co`, and `i.scdn.co.evil.example` fails although it begins with an accepted
    // host. A file address fails too, as does https without a host.
    for (const Case& c : {
             Case { "https://i.scdn.co/image/ab67616d", true },
             Case { "https://scdn.co/image/1", true },
             Case { "https://image-cdn-ak.spotifycdn.com/image/1", true },
             Case { "http://i.scdn.co/image/ab67616d", false },
             Case { "https://evilscdn.co/image/1", false },
             Case { "https://i.scdn.co.evil.example/image/1", false },
             Case { "https://example.com/x.png", false },
             Case { "file:///home/user/cover.png", false },
             Case { "https:///image/1", false },
             Case { "", false },
         }) {
        NowTrack track;
        track.art = QString::fromUtf8(c.art);
        EXPECT_EQ(track.artwork().has_value(), c.loads) << c.art;
    }
}

TEST_F(MusicStateTest, StateReadsAreHeldTwelveSecondsUnlessForced)
{
    MusicState state(music);
    read(state);
    ASSERT_EQ(simMedia().calls().size(), 1);

    // The limit is approached from below: 11.9 s is still held, and the further 0.1 s makes
    // exactly 12, which is enough.
    env.clock().advance(11.9);
    state.refresh({}, 0, false);
    // Checked without a wait: a held refresh is turned away before it returns.
    EXPECT_FALSE(state.fetching());
    EXPECT_EQ(simMedia().calls().size(), 1) << "held at 11.9 s";

    env.clock().advance(0.1);
    read(state);
    EXPECT_EQ(simMedia().calls().size(), 2) << "runs at 12 s";

    read(state, true);
    EXPECT_EQ(simMedia().calls().size(), 3) << "a forced read bypasses the hold";

    // Actions are never held.
    state.refresh(QStringLiteral("next"), 0, false);
    EXPECT_TRUE(waitUntil([&] { return simMedia().calls().size() == 4; }));
    EXPECT_EQ(simMedia().calls().last(), music + " next 0");
}

TEST_F(MusicStateTest, OneReadInFlightAndActionsQueueBehindIt)
{
    MusicState state(music);
    // The simulation keeps its answer back until release(), which leaves the first read in flight
    // while the next two requests come in.
    simMedia().hold(music);
    state.refresh({}, 0, true);
    EXPECT_TRUE(state.fetching());
    // Even a forced read is dropped while one is running, since its result is already on the way.
    // The action after it must not be lost and is queued.
    state.refresh({}, 0, true);
    state.refresh(QStringLiteral("play"), 0, false);
    ASSERT_TRUE(waitUntil([&] { return simMedia().calls().size() >= 1; }));
    // A recorded call is id, action and value. A read has an empty action, hence the two spaces
    // before the 0. Comparing the whole list would also reveal a second read.
    EXPECT_EQ(simMedia().calls(), QStringList { music + "  0" }) << "the second read is dropped";
    simMedia().release(music);
    // The queued action starts once the read has ended, so the wait asks for both the second call
    // and an idle state.
    ASSERT_TRUE(waitUntil([&] { return simMedia().calls().size() == 2 && !state.fetching(); }));
    EXPECT_EQ(simMedia().calls().last(), music + " play 0");
}

TEST_F(MusicStateTest, FailuresAndAQuitPlayerBecomeMessages)
{
    MusicState state(music);
    // The refused automation permission gets its own message, as the user can grant it; the other
    // error text below leads to the general one.
    simMedia().answer(
        music, { {}, QStringLiteral("execution error: Not authorized to send Apple events to Music. (-1743)") });
    read(state, true);
    EXPECT_EQ(state.message(), "Automation erlauben");

    simMedia().answer(music, { {}, QStringLiteral("Der Player antwortet nicht.") });
    read(state, true);
    EXPECT_EQ(state.message(), "Player prüfen");

    // A good answer clears the message left by the failure before it.
    simMedia().answer(music, { answer(QStringLiteral("Song")), {} });
    read(state, true);
    EXPECT_EQ(state.message(), "");
    EXPECT_EQ(state.track().title, "Song");

    // The player quits: empty track, no cover, and its notices no longer refresh.
    state.watch();
    simMedia().setRunning(music, false);
    // Counted while the player is down. The refresh below sets its message without asking the
    // player, so the number must still hold at the end.
    const int calls = int(simMedia().calls().size());
    state.refresh({}, 0, true);
    EXPECT_EQ(state.message(), "Player öffnen");
    EXPECT_EQ(state.track(), NowTrack {});
    // The player runs again and announces a change, yet no read follows: the notices ended when it
    // was found to have quit, although watch() has not been undone.
    simMedia().setRunning(music, true);
    simMedia().announce(music);
    drainEvents();
    EXPECT_EQ(simMedia().calls().size(), calls);
    state.unwatch();
}

TEST_F(MusicStateTest, CoverComesFromTheRawDataLiteral)
{
    const QByteArray picture = png();
    struct Case {
        const char* what;
        QByteArray output;
        bool cover;
    };
    // The hex digits may be in either case, and a newline may follow the closing mark. An odd
    // digit at the end is dropped and the picture still loads, while a letter outside hex spoils
    // the literal. The last case is a well-formed literal whose bytes are no image.
    const Case cases[] = {
        { "upper case", literal(picture), true },
        { "lower case", QByteArray("«data PNGf") + picture.toHex() + "»\n", true },
        { "a digit left over", QByteArray("«data PNGf") + picture.toHex() + "0»", true },
        { "only the type code", QByteArray("«data PNGf»"), false },
        { "a stray letter", QByteArray("«data PNGf") + picture.toHex() + "g»", false },
        { "no closing mark", QByteArray("«data PNGf") + picture.toHex(), false },
        { "no literal", QByteArray("missing value"), false },
        { "not UTF-8", QByteArray("«data PNGf\xff\xfe»"), false },
        { "no picture", QByteArray("«data PNGf00112233»"), false },
    };
    for (const Case& c : cases) {
        MusicState state(music);
        simMedia().setArtworkOutput(music, c.output);
        // The counter runs on across the cases, so it is compared with its value before this read.
        const int reads = simMedia().artworkReads();
        read(state, true);
        ASSERT_TRUE(waitUntil([&] { return simMedia().artworkReads() > reads; })) << c.what;
        if (c.cover)
            EXPECT_TRUE(waitUntil([&] { return !state.cover().isNull(); })) << c.what;
        else {
            // A missing cover cannot be waited for. Instead a further action is sent and awaited
            // after the artwork read, and the remaining events are drained, so that a wrongly
            // accepted cover would have had time to appear.
            state.refresh(QStringLiteral("none"));
            waitUntil([&] { return simMedia().calls().last().endsWith(" none 0"); });
            ASSERT_TRUE(waitUntil([&] { return !state.fetching(); }));
            drainEvents();
            EXPECT_TRUE(state.cover().isNull()) << c.what;
        }
    }
    // Upper and lower case may mix within a literal: `0A0b` gives the two bytes 0x0a and 0x0b.
    EXPECT_EQ(rawDataLiteral(QByteArray("«data PNGf") + "0A0b" + "»"), QByteArray("\x0a\x0b"));
}

TEST_F(MusicStateTest, ACoverIsReadOnceForEachTrackAndALateOneIsDropped)
{
    simMedia().setArtworkOutput(music, literal(png()));
    MusicState state(music);
    read(state, true);
    ASSERT_TRUE(waitUntil([&] { return !state.cover().isNull(); }));
    read(state, true);
    // A second cover read would start after the track has been decoded, so the events must run
    // before the counter is checked.
    drainEvents();
    EXPECT_EQ(simMedia().artworkReads(), 1) << "same track, same cover";

    // Only the album changes: the cover goes and is read again.
    simMedia().answer(music, { answer(QStringLiteral("Song"), QStringLiteral("Live")), {} });
    read(state, true);
    EXPECT_TRUE(waitUntil([&] { return simMedia().artworkReads() == 2 && !state.cover().isNull(); }));

    // A web address elsewhere than on the image servers, or over plain http, is
    // never read.
    for (const char* art : { "https://example.com/cover.png", "http://i.scdn.co/image/1" }) {
        // The address doubles as the title, which makes each round a new track. The old cover
        // therefore has to go, and the count stays at 2 because neither address qualifies.
        simMedia().answer(music, { answer(QString::fromUtf8(art), {}, QString::fromUtf8(art)), {} });
        read(state, true);
        drainEvents();
        EXPECT_EQ(simMedia().artworkReads(), 2) << art;
        EXPECT_TRUE(state.cover().isNull()) << art;
    }
    // One of the image servers' https addresses is read through the backend.
    simMedia().answer(music, { answer(QStringLiteral("Next"), {}, QStringLiteral("https://i.scdn.co/image/1")), {} });
    read(state, true);
    // The count rises before the picture is there, so the wait asks for both.
    EXPECT_TRUE(waitUntil([&] { return simMedia().artworkReads() == 3 && !state.cover().isNull(); }));
}

TEST_F(MusicStateTest, InlineWidth)
{
    MusicState state(music);
    simMedia().answer(music, { answer(QStringLiteral("A")), {} });
    read(state, true);
    EXPECT_EQ(state.inlineWidth(), 116) << "short title, no picture";
    simMedia().setArtworkOutput(music, literal(png()));
    // The new album makes this a different track; for the same one the cover would not be asked
    // for again, and the output set above would go unused.
    simMedia().answer(music, { answer(QStringLiteral("A"), QStringLiteral("Cover")), {} });
    read(state, true);
    ASSERT_TRUE(waitUntil([&] { return !state.cover().isNull(); }));
    // The picture accounts for the difference of 32: 116 + 32 = 148.
    EXPECT_EQ(state.inlineWidth(), 148) << "short title with a cover";
    // 300 wide letters exceed the cap whatever font is in use.
    simMedia().answer(music, { answer(QString(300, u'W'), QStringLiteral("Cover")), {} });
    read(state, true);
    EXPECT_EQ(state.inlineWidth(), 270) << "a long title is capped";

    MusicState spotify(MusicState::spotifyId);
    simMedia().setRunning(MusicState::spotifyId, true);
    simMedia().answer(MusicState::spotifyId, { answer(QStringLiteral("A"), {}, "https://i.scdn.co/image/1"), {} });
    read(spotify, true);
    // The address is enough: the width is checked when the track is read, without waiting for the
    // cover, so the tile need not grow once the picture arrives.
    EXPECT_EQ(spotify.inlineWidth(), 148) << "an artwork address counts as a picture";
}

TEST_F(MusicStateTest, ElapsedRunsOnWhilePlayingUpToTheDuration)
{
    MusicState state(music);
    simMedia().answer(music, { answer(QStringLiteral("Song"), {}, {}, 30, false), {} });
    read(state, true);
    // While paused, passing time adds nothing to the position that was read.
    env.clock().advance(5);
    EXPECT_EQ(state.elapsed(), 30) << "paused";

    simMedia().answer(music, { answer(QStringLiteral("Song"), {}, {}, 190, true), {} });
    read(state, true);
    env.clock().advance(4);
    // Counted from the moment of the read: 190 + 4 = 194. A further 60 s would give 254, which the
    // duration cuts to 200.
    EXPECT_DOUBLE_EQ(state.elapsed(), 194);
    env.clock().advance(60);
    EXPECT_EQ(state.elapsed(), 200) << "capped at the duration";

    // The lower bound: a player that reports a negative position is shown at 0.
    simMedia().answer(music, { answer(QStringLiteral("Song"), {}, {}, -3, false), {} });
    read(state, true);
    EXPECT_EQ(state.elapsed(), 0);
}

TEST_F(MusicStateTest, WatchersAreCountedAndTheLastOneEndsTheNotices)
{
    MusicState state(music);
    state.watch();
    state.watch();
    EXPECT_EQ(simMedia().observers(music), 1) << "one registration for two cards";
    // One watcher is left, so the registration with the player has to stay.
    state.unwatch();
    EXPECT_TRUE(state.watching());
    read(state, true);
    // The read just before puts the state inside its twelve-second hold; the notice gets through
    // because it forces its read.
    const int calls = int(simMedia().calls().size());
    simMedia().announce(music);
    EXPECT_TRUE(waitUntil([&] { return simMedia().calls().size() == calls + 1; })) << "a notice forces a read";
    ASSERT_TRUE(waitUntil([&] { return !state.fetching(); }));
    state.unwatch();
    EXPECT_EQ(simMedia().observers(music), 0);
    // One unwatch too many. If the count fell to -1, the next watch() would bring it to 0 and the
    // state would not count as watched.
    state.unwatch();
    EXPECT_EQ(state.subscribers(), 0) << "never below 0";

    // The demo state is one shared object that never registers with the player or calls it, not
    // even on a forced refresh. The closing unwatch() gives its count back for other tests.
    MusicState& demo = MusicState::demo();
    demo.watch();
    demo.refresh({}, 0, true);
    EXPECT_EQ(simMedia().observers(MusicState::demoId), 0);
    EXPECT_TRUE(simMedia().calls().filter(MusicState::demoId).isEmpty());
    demo.unwatch();
}

TEST_F(MusicStateTest, WidthRequestsAreDebouncedAndOnlyForAChangedTitleOrPicture)
{
    // The shell points to the shelf, and the installation refers to the shell. Declared in this
    // order, they are taken down in reverse, so neither outlives what it uses.
    ShelfController shelf;
    RecordingShell shell(&shelf);
    InstalledShell installed(shell);
    MusicState state(music);
    int planned = 0;
    QObject::connect(&state, &MusicState::widthChanged, [&](const QString& id) {
        EXPECT_EQ(id, music);
        ++planned;
    });

    // The title changes from nothing to "Song", which would ask for a width if the shelf were
    // active. The full second afterwards shows that no request was merely delayed.
    read(state, true);
    env.clock().advance(1);
    EXPECT_EQ(planned, 0) << "the own dock is off";

    shelf.active = true;
    simMedia().answer(music, { answer(QStringLiteral("Two")), {} });
    read(state, true);
    simMedia().answer(music, { answer(QStringLiteral("Three")), {} });
    read(state, true);
    // The clock stood still between the two reads. At 0.15 s nothing has been sent yet, and at
    // 0.16 s a single request stands for both titles.
    env.clock().advance(0.15);
    EXPECT_EQ(planned, 0);
    env.clock().advance(0.01);
    EXPECT_EQ(planned, 1) << "two changes, one plan";

    // A new album makes a new track, but the title is the same and there is no picture before or
    // after, so the width cannot differ.
    simMedia().answer(music, { answer(QStringLiteral("Three"), QStringLiteral("Other album")), {} });
    read(state, true);
    env.clock().advance(1);
    EXPECT_EQ(planned, 1) << "the album alone changes no width";
    shelf.active = false;
}

} // namespace
