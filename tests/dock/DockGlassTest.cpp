// The glass plate's colours in light and dark, with more contrast and with less
// transparency, and what it draws.
#include "dock/DockGlassFace.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using Face = DockGlassFace;

TEST(DockGlassTest, ColourTable)
{
    struct Case {
        const char* name;
        Face::Appearance appearance;
        bool outer, readable;
        double white, alpha;
    };
    const QList<Case> cases {
        { "readable, light", { false, false, false }, false, true, 0.075, 0.8 },
        { "readable, dark", { true, false, false }, true, true, 0.075, 0.8 },
        { "readable, contrast", { false, true, false }, false, true, 0.075, 1 },
        { "readable, less transparency", { true, false, true }, false, true, 0.075, 1 },
        { "outer, dark", { true, false, false }, true, false, 0.08, 0.41 },
        { "outer, light", { false, false, false }, true, false, 0.96, 0.51 },
        { "outer, less transparency only matters for text", { false, false, true }, true, false, 0.96, 0.51 },
        { "inner, dark", { true, false, false }, false, false, 0.08, 0.12 },
        { "inner, light", { false, false, false }, false, false, 0.96, 0.18 },
        { "outer, contrast", { true, true, false }, true, false, 0.08, 0.62 },
        { "inner, contrast, light", { false, true, false }, false, false, 0.96, 0.62 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto colors = Face::colors(c.appearance, c.outer, c.readable);
        EXPECT_EQ(colors.fillWhite, c.white);
        EXPECT_EQ(colors.fillAlpha, c.alpha);
        // More contrast makes the rim uniformly bright; the veil keeps its alphas.
        if (c.appearance.contrast)
            EXPECT_EQ(colors.rim, (std::array { 0.8, 0.8, 0.8, 0.8, 0.8 }));
        else if (c.outer)
            EXPECT_EQ(colors.rim, (std::array { 0.32, 0.17, 0.11, 0.13, 0.21 }));
        else
            EXPECT_EQ(colors.rim, (std::array { 0.28, 0.18, 0.13, 0.14, 0.2 }));
        const std::array<double, 4> veil
            = c.outer ? std::array { 0.082, 0.045, 0.036, 0.05 } : std::array { 0.089, 0.066, 0.058, 0.069 };
        EXPECT_EQ(colors.veil, veil);
    }
}

TEST(DockGlassTest, DrawsARoundedTranslucentPlateThatFollowsThePalette)
{
    Face face(QRectF(0, 0, 120, 40), 12, true, true);
    EXPECT_EQ(face.rimWidth(), 0.9);
    EXPECT_EQ(Face(QRectF(), 8, false, false).rimWidth(), 0.8);

    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    face.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The corner outside the rounding stays clear; the middle is the dark
    // readable fill under the faint veil, about 80 % opaque.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    const QColor middle = image.pixelColor(60, 20);
    EXPECT_NEAR(middle.alphaF(), 0.8 + 0.2 * 0.04, 0.03);
    EXPECT_LT(middle.lightnessF(), 0.2);

    // A dark palette turns an outer plate's fill dark; a light one light.
    Face outer(QRectF(0, 0, 60, 60), 10, true, false);
    QPalette dark = outer.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    outer.setPalette(dark);
    EXPECT_EQ(outer.current().fillWhite, 0.08);
    EXPECT_EQ(outer.current().fillAlpha, 0.41);
    QPalette light = outer.palette();
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    outer.setPalette(light);
    EXPECT_EQ(outer.current().fillWhite, 0.96);
    EXPECT_EQ(outer.current().fillAlpha, 0.51);
}

} // namespace
