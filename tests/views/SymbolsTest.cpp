#include "panel/views/Symbols.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {
// The share of pixels that are drawn at all.
double inked(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return double(count) / (image.width() * image.height());
}
} // namespace

// Every symbol the panel's bars, pages, list and sheet draw comes from the icon set.
TEST(Symbols, PanelSymbolsHaveIcons)
{
    const char* names[] = {"magnifyingglass", "chevron.left", "chevron.right", "house", "ellipsis", "pin", "pin.fill",
                           "sparkles", "number.square.fill", "number", "hourglass", "tray", "gearshape", "calendar",
                           "video.fill", "return", "bubble.left", "arrow.turn.down.right", "square.stack.3d.up",
                           "puzzlepiece.extension", "terminal", "folder", "doc.on.doc", "exclamationmark.triangle",
                           "bubble.left.and.bubble.right", "gauge.with.dots.needle.67percent", "timer", "photo",
                           "wand.and.stars", "rectangle.stack", "tray.full", "video",
                           "chevron.left.forwardslash.chevron.right", "arrow.triangle.branch", "rectangle.grid.2x2",
                           "square.grid.2x2", "photo.on.rectangle", "dock.rectangle", "bag", "equal.circle.fill"};
    for (const char* name : names) {
        EXPECT_TRUE(Symbols::known(QString::fromLatin1(name))) << name;
        const QPixmap picture = Symbols::pixmap(QString::fromLatin1(name), 24, Qt::black);
        EXPECT_EQ(picture.size(), QSize(24, 24));
        EXPECT_GT(inked(picture), 0.02) << name;
    }
}

TEST(Symbols, UnknownNameGetsTheFallbackGlyph)
{
    EXPECT_FALSE(Symbols::known(QStringLiteral("no.such.symbol")));
    const QPixmap picture = Symbols::pixmap(QStringLiteral("no.such.symbol"), 24, Qt::black, 2.0);
    EXPECT_EQ(picture.size(), QSize(48, 48));
    EXPECT_GT(inked(picture), 0.02);
}

TEST(Symbols, DrawnInTheAskedColour)
{
    const QImage image = Symbols::pixmap(QStringLiteral("house"), 32, QColor(255, 0, 0)).toImage();
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x) {
            const QColor colour = image.pixelColor(x, y);
            red = colour.alpha() > 200 && colour.red() > 200 && colour.green() < 40;
        }
    EXPECT_TRUE(red);
}
