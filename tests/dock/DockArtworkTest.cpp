// The tools' artwork: the glyph documents, the tables behind them, and the
// pictures of four tools against reviewed goldens.
#include "dock/DockArtwork.h"
#include "panel/views/Symbols.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes the icon's 128 × 128 pixmap at a ratio of 1 and converts it to ARGB32, the format the
// golden is converted to before compare(), so both pictures are measured in the same channels.
QImage render(const QIcon& icon)
{
    QImage image = icon.pixmap(QSize(128, 128), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    return image;
}

// The mean difference of all channels over all pixels, 0 … 255, and the share of
// pixels that differ by more than 48 in some channel.
struct Difference {
    double mean = 0;
    double far = 0;
};
// Needs pictures that are not empty, since the pixel count is the divisor at the end; the golden
// test asserts 128 × 128 before it calls this.
Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    // The loop reads b at a's coordinates, so unequal sizes must leave here. They return the
    // largest mean and a full share, which fails both limits.
    if (a.size() != b.size())
        return { 255, 1 };
    qint64 sum = 0;
    qint64 farPixels = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int channels[]
                = { qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q) };
            // A pixel counts once, by its worst channel, however many channels differ. A
            // difference of exactly 48 is not yet far.
            int worst = 0;
            for (const int c : channels) {
                sum += std::abs(c);
                worst = std::max(worst, std::abs(c));
            }
            farPixels += worst > 48 ? 1 : 0;
        }
    const double pixels = double(a.width()) * a.height();
    // The sum runs over four channels, so a picture that is off by 4 in red alone has a mean of 1.
    d.mean = double(sum) / (pixels * 4);
    d.far = double(farPixels) / pixels;
    return d;
}

TEST(DockArtworkTest, GlyphDocuments)
{
    TestEnv env;
    // The stroke is 0.075 of the view box's side: 24 gives 1.7999999999999998 and 44 gives 3.3.
    // The text must be the shortest form of the double, not a rounded 1.8.
    const QString small = QString::fromUtf8(DockArtwork::glyphDocument("files"));
    EXPECT_TRUE(small.contains(R"(stroke-width="1.7999999999999998")")) << small.toStdString();
    EXPECT_TRUE(small.contains(R"(viewBox="0 0 24 24")"));
    const QString large = QString::fromUtf8(DockArtwork::glyphDocument("quarn"));
    EXPECT_TRUE(large.contains(R"(stroke-width="3.3")")) << large.toStdString();
    EXPECT_TRUE(large.contains(R"(viewBox="0 0 44 44")"));
    EXPECT_TRUE(DockArtwork::glyphDocument("chat").isEmpty()) << "the chat draws its symbol";

    // Every drawing of the tables is a valid document; a sheet of all of them on
    // their plates is saved for the eye.
    const char* keys[] = { "dock", "slack", "quarn", "fans", "cleaner", "clipboard", "capture", "browser", "audio",
        "monitor", "palette", "calculator", "rewrite", "files", "awake", "words", "handbuch" };
    // Six columns by three rows give 18 cells of 96, enough for the 17 keys; a longer list needs
    // another row.
    QImage sheet(6 * 96, 3 * 96, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int k = 0;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // The checks on the renderer do not end the test, so one bad glyph still leaves a complete
        // sheet to look at.
        QSvgRenderer renderer(DockArtwork::glyphDocument(key));
        EXPECT_TRUE(renderer.isValid());
        // The drawn size is 256 for every key, although the view boxes differ (24 for files, 44
        // for quarn).
        EXPECT_EQ(renderer.defaultSize(), QSize(256, 256));
        // Cells fill row by row with a margin of 4: k = 7 is column 1 of row 1, so its picture
        // starts at (100, 100) and is 88 wide.
        DockArtwork::image(key, {}, key).paint(&painter, QRect(k % 6 * 96 + 4, k / 6 * 96 + 4, 88, 88));
        ++k;
    }
    // The painter has to let go of the sheet before it is saved.
    painter.end();
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    sheet.save(DELVANE_BUILD_DIR "/screenshots/DockArtworkTest_glyphs.png");
}

TEST(DockArtworkTest, KeysAndGradients)
{
    // The command prefix is dropped from the key; a key without it passes through unchanged.
    EXPECT_EQ(DockArtwork::artworkKey("cmd:track"), "track");
    EXPECT_EQ(DockArtwork::artworkKey("chat"), "chat");
    EXPECT_EQ(DockArtwork::gradient("chat"), (QList<QColor> { QColor(0x66, 0xCC, 0xFF), QColor(0x58, 0x42, 0xC7) }));
    EXPECT_EQ(DockArtwork::gradient("palette").size(), 3);
    // A tool without colours of its own falls back to the dock's gradient.
    EXPECT_EQ(DockArtwork::gradient("no-such-tool"), DockArtwork::gradient("dock"));
    EXPECT_EQ(DockArtwork::shortest(24 * 0.075), "1.7999999999999998");
    EXPECT_EQ(DockArtwork::shortest(44 * 0.075), "3.3");
}

TEST(DockArtworkTest, TwoTitlesOfOneIdAreTwoPictures)
{
    TestEnv env;
    const QIcon a = DockArtwork::image("notes", "note.text", "Notizen");
    // Equal cache keys mean that the second call handed out the same icon, not one drawn again.
    // The title must be part of what identifies it, or two tools with one id would share a
    // picture.
    EXPECT_EQ(DockArtwork::image("notes", "note.text", "Notizen").cacheKey(), a.cacheKey());
    EXPECT_NE(DockArtwork::image("notes", "note.text", "Andere").cacheKey(), a.cacheKey());
}

TEST(DockArtworkTest, AToolIconAsDrawn)
{
    TestEnv env;
    clearGlobalRegistry();
    // The symbols come from the bundled icon set; without it every symbol is the
    // fallback letter and the goldens cannot match.
    ASSERT_TRUE(Symbols::known("sparkles") && Symbols::known("puzzlepiece.extension"))
        << "the icon set is missing (scripts/setup installs it)";
    // The name only labels the trace and the picture file; the tool is what gets drawn.
    struct Case {
        const char* name;
        ShortcutTool tool;
    };
    const Case cases[] = {
        { "chat", { "chat", "chat", "sparkles", "Chat" } },
        { "files", { "cmd:files", "files", "folder", "Dateien" } },
        { "quarn", { "quarn", "agents", "square.stack.3d.up", "Agenten" } },
        // A plug-in without a symbol and without artwork of its own.
        { "default", { "notes", "notes", "puzzlepiece.extension", "Notizen" } },
    };
    const QString goldens = QStringLiteral(DELVANE_SOURCE_DIR "/tests/dock/golden");
    const QString shots = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(shots);
    const bool update = qEnvironmentVariableIsSet("DELVANE_UPDATE_GOLDENS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage drawn = render(DockArtwork::toolImage(c.tool));
        ASSERT_EQ(drawn.size(), QSize(128, 128));
        const QString file = QStringLiteral("DockArtworkTest_%1.png").arg(QLatin1String(c.name));
        // Saved before any comparison, so a failing case leaves its picture behind.
        drawn.save(shots + "/" + file);
        // With the variable set, the golden in the source tree is overwritten and then read back
        // below, so such a run compares the picture with itself.
        if (update)
            drawn.save(goldens + "/" + file);
        const QImage golden(goldens + "/" + file);
        ASSERT_FALSE(golden.isNull()) << "no golden " << file.toStdString();
        const Difference d = compare(drawn, golden.convertToFormat(QImage::Format_ARGB32));
        EXPECT_LT(d.mean, 1.5);
        // Of 16384 pixels at most 163 may be far off. The mean catches a slight shift over the
        // whole picture, the share a small spot that is plainly wrong.
        EXPECT_LT(d.far, 0.01);
    }

    // The plate's corners are clear, its middle is the gradient's.
    const QImage chat = render(DockArtwork::toolImage(cases[0].tool));
    EXPECT_EQ(qAlpha(chat.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(chat.pixel(10, 64)), 255);
}

} // namespace
