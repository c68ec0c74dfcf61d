/*
 * Puts the dock's media, system and note cards into an off-screen frame, drives them with planted
 * data and checks the texts, buttons and sliders they show. The fixture plants a running player
 * with a track and a cover before each test; the system test writes its own processor and memory
 * files and moves the test clock. Stage takes a card into its frame, shows it and saves a picture
 * of it. Player answers arrive asynchronously, so the tests wait until fetching ends before they
 * read a label. Several cards can share one state: two media cards watch one player, and two note
 * cards show one draft.
 */
#include "dock/MediaCard.h"
#include "dock/MusicState.h"
#include "dock/NoteCard.h"
#include "dock/SystemCard.h"
#include "panel/views/Controls.h"
#include "platform/sim/SimMedia.h"

#include "support/TestEnv.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString music = MusicState::musicId;

// The JSON a player gives for its state. Its "art" stays empty because the cover is planted
// separately through setArtworkOutput.
QByteArray answer(const QString& title, double position, double duration, bool playing)
{
    return QJsonDocument(QJsonObject { { "playing", playing }, { "title", title }, { "artist", "Die Ärzte" },
                             { "album", "13" }, { "art", "" }, { "position", position }, { "duration", duration },
                             { "volume", 64.0 }, { "shuffle", true }, { "loop", false } })
        .toJson(QJsonDocument::Compact);
}

// Draws a gradient, encodes it as PNG and writes the bytes as hex digits between the markers of a
// data literal, the form in which the simulated player hands over its cover.
QByteArray coverLiteral()
{
    QImage image(60, 60, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 60, 60);
    gradient.setColorAt(0, QColor(0xE0, 0x40, 0x60));
    gradient.setColorAt(1, QColor(0x30, 0x20, 0x90));
    painter.fillRect(image.rect(), gradient);
    // Painting has to end before the image is encoded, as the painter still holds the image until
    // then.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "«data PNGf" + bytes.toHex() + "»";
}

// The card on the strip's dark glass (small) or the popup's plate (large),
// shown at its size and saved under build/screenshots.
struct Stage {
    // The frame grows by the margin on both sides so that the layout leaves the card exactly
    // `size`: a large card of 300 × 262 gets a frame of 334 × 296. The card becomes a child of the
    // frame and is deleted with the Stage, so a player it watches must be declared before the
    // Stage.
    Stage(QWidget* card, QSize size, bool large)
    {
        // The frame counts as shown, with show events and layout, but no window appears on the
        // display.
        frame.setAttribute(Qt::WA_DontShowOnScreen);
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, large ? QColor(0xEC, 0xEC, 0xEE) : QColor(0x2A, 0x2C, 0x34));
        frame.setPalette(palette);
        auto* layout = new QVBoxLayout(&frame);
        const int margin = large ? 17 : 4;
        layout->setContentsMargins(margin, margin, margin, margin);
        card->setParent(&frame);
        layout->addWidget(card);
        frame.resize(size + QSize(2 * margin, 2 * margin));
        frame.show();
    }
    void save(const char* name)
    {
        // Layout and repaints still waiting in the event queue would otherwise be missing from the
        // picture.
        drainEvents();
        QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
        frame.grab().save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/WidgetCardsTest_%1.png").arg(name));
    }
    QWidget frame;
};

struct WidgetCardsTest : ::testing::Test {
    WidgetCardsTest()
    {
        simMedia().setRunning(music, true);
        simMedia().answer(music, { answer(QStringLiteral("Westerland"), 75, 214, true), {} });
        simMedia().setArtworkOutput(music, coverLiteral());
    }
    TestEnv env;
};

TEST_F(WidgetCardsTest, TimeText)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Negative times count as zero, fractions are cut off and minutes never turn into hours. The
    // largest value is capped: 1,000,000 seconds would be 16666:40, but the text stops at
    // 14400:00, which is 864,000 seconds.
    for (const Case& c : { Case { -5, "0:00" }, Case { 0, "0:00" }, Case { 59.9, "0:59" }, Case { 75, "1:15" },
             Case { 3600, "60:00" }, Case { 1'000'000, "14400:00" } })
        EXPECT_EQ(stamp(c.seconds), c.text) << c.seconds;
}

TEST_F(WidgetCardsTest, MediaCardsShowTheTrackAndSendTheirControls)
{
    MusicState player(music);
    auto* large = new MediaCard(player, true, { QStringLiteral("Musik"), {}, false });
    Stage stage(large, QSize(300, 262), true);
    ASSERT_TRUE(waitUntil([&] { return !player.fetching() && !player.cover().isNull(); }));
    const QStringList shown = [&] {
        QStringList texts;
        for (QLabel* label : large->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }();
    EXPECT_TRUE(shown.contains("Westerland"));
    EXPECT_TRUE(shown.contains("1:15"));
    // The time left, with a real minus sign (U+2212) instead of a hyphen: 214 − 75 = 139 seconds,
    // so 2:19.
    EXPECT_TRUE(shown.contains(QChar(0x2212) + QStringLiteral("2:19")));
    EXPECT_EQ(player.subscribers(), 1) << "the shown card watches its player";
    stage.save("media_large");

    // The play control, pressed as the user does, reaches the player.
    PlainButton* play = nullptr;
    // The control is named after what it will do. The planted track is playing, so it is called
    // "Pause" and its press must send "play 0".
    for (PlainButton* button : large->findChildren<PlainButton*>())
        if (button->accessibleName() == "Pause")
            play = button;
    ASSERT_TRUE(play);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return simMedia().calls().last() == music + " play 0"; }));
    ASSERT_TRUE(waitUntil([&] { return !player.fetching(); }));

    MediaCard* small = new MediaCard(player, false, { QStringLiteral("Musik"), {}, false });
    Stage strip(small, QSize(int(player.inlineWidth()), 36), false);
    drainEvents();
    EXPECT_EQ(player.subscribers(), 2);
    strip.save("media_small");
    // The card is hidden but not deleted, so the watch has to depend on being visible and not on
    // the card's lifetime.
    strip.frame.hide();
    EXPECT_EQ(player.subscribers(), 1) << "a card that leaves releases its watch";
}

TEST_F(WidgetCardsTest, ATrackWithoutLengthDisablesThePositionAndAMessageReplacesTheCard)
{
    // Replaces the fixture's answer before the player exists, so its first fetch already sees a
    // track of length 0.
    simMedia().answer(music, { answer(QStringLiteral("Stream"), 30, 0, true), {} });
    MusicState player(music);
    auto* card = new MediaCard(player, true, { QStringLiteral("Musik"), {}, false });
    Stage stage(card, QSize(300, 262), true);
    ASSERT_TRUE(waitUntil([&] { return !player.fetching(); }));
    drainEvents();
    QSlider* position = nullptr;
    for (QSlider* slider : card->findChildren<QSlider*>())
        if (slider->accessibleName() == "Wiedergabeposition")
            position = slider;
    ASSERT_TRUE(position);
    EXPECT_FALSE(position->isEnabled());
    // Position 30 of length 0 would leave −30 seconds; the label must stop at zero.
    bool minusZero = false;
    for (QLabel* label : card->findChildren<QLabel*>())
        minusZero |= label->text() == QChar(0x2212) + QStringLiteral("0:00");
    EXPECT_TRUE(minusZero);

    simMedia().setRunning(music, false);
    player.refresh({}, 0, true);
    drainEvents();
    bool message = false;
    // findChildren also returns hidden buttons, so the button has to be visible within the card to
    // count.
    for (PlainButton* button : card->findChildren<PlainButton*>())
        message |= button->isVisibleTo(card) && button->shownText() == "Player öffnen";
    EXPECT_TRUE(message);
    stage.save("media_message");
}

TEST_F(WidgetCardsTest, SystemCardsCountFromTheFirstSecond)
{
    env.write(QStringLiteral("proc/stat"), "cpu  100 0 100 700 100 0 0 0 0 0\n");
    // 16777216 − 12310000 = 4467216 kB in use, which is 4.26 and rounds to 4.3.
    env.write(QStringLiteral("proc/meminfo"), "MemTotal: 16777216 kB\nMemAvailable: 12310000 kB\n");
    auto* small = new SystemCard(false, env.path(QStringLiteral("proc")));
    Stage strip(small, QSize(161, 36), false);
    EXPECT_EQ(small->figures().loadText(), "CPU …");
    EXPECT_EQ(small->figures().memoryText(), "RAM 4.3 GB");
    // The sums go from 1000 to 1100 ticks and the idle ones, with the disk wait, from 800 to 837.
    // That leaves 63 of 100 busy.
    env.write(QStringLiteral("proc/stat"), "cpu  140 3 120 727 110 0 0 0 0 0\n");
    env.clock().advance(1);
    EXPECT_EQ(small->figures().loadText(), "CPU 63 %");
    strip.save("system_small");

    auto* large = new SystemCard(true, env.path(QStringLiteral("proc")));
    Stage popup(large, QSize(260, 110), true);
    // Written after the large card is shown, so that it has an earlier sample to compare with:
    // again 100 ticks, 20 of them idle.
    env.write(QStringLiteral("proc/stat"), "cpu  180 3 160 747 110 0 0 0 0 0\n");
    env.clock().advance(1);
    popup.save("system_large");
    bool headline = false;
    for (QLabel* label : large->findChildren<QLabel*>())
        headline |= label->text() == "Systemübersicht";
    EXPECT_TRUE(headline);
}

TEST_F(WidgetCardsTest, NoteCardsEditTheOneDraft)
{
    auto* large = new NoteCard(true);
    Stage popup(large, QSize(300, 220), true);
    EXPECT_FALSE(large->copyButton()->isEnabled());
    EXPECT_FALSE(large->saveButton()->isEnabled());
    large->editor()->setFocus();
    QTest::keyClicks(large->editor(), QStringLiteral("Milch & Brot"));
    QTest::keyClick(large->editor(), Qt::Key_Return);
    QTest::keyClicks(large->editor(), QStringLiteral("Anruf bei Oma"));
    EXPECT_EQ(large->note().draft(), "Milch & Brot\nAnruf bei Oma");
    EXPECT_TRUE(large->copyButton()->isEnabled());
    EXPECT_TRUE(large->saveButton()->isEnabled());
    popup.save("note_large");

    // The small card is given nothing from the large one. That it shows the typed text proves that
    // both read the same draft.
    auto* small = new NoteCard(false);
    Stage strip(small, QSize(161, 36), false);
    bool firstLine = false;
    for (QLabel* label : small->findChildren<QLabel*>())
        firstLine |= label->text() == "Milch & Brot";
    EXPECT_TRUE(firstLine) << "the small card shows the draft's first line";
    strip.save("note_small");
}

} // namespace
