// "Delvane --preview --canvas-test Canvas <file>", run as a user would in an empty
// home: the card overview with its 48 sample cards, drawn into the file.
#include "base/Subprocess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

TEST(CanvasPreview, TheTestModeDrawsFortyEightCards)
{
    TestEnv env;
    QDir().mkpath(QStringLiteral(DELVANE_BUILD_DIR "/screenshots"));
    const QString png = QStringLiteral(DELVANE_BUILD_DIR "/screenshots/CanvasPreview.Canvas.png");
    QFile::remove(png);
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
    options.arguments = { "--preview", "--canvas-test", "Canvas", png };
    options.environment = env.programEnvironment({ QStringLiteral("QT_QPA_PLATFORM=offscreen") });
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 30;
    const SubprocessResult result = Subprocess::run(options);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(result.output), QStringLiteral("Page Canvas OK\n"));

    const QImage picture = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    // Where the cards must stand: 336 x 224 in slots 368 x 256 apart, as many
    // columns as ⌈√(width × 48 ÷ height ÷ 1.5)⌉, the whole grid fitted into the
    // board less 42 points left and right and 90 at top and bottom.
    const double W = picture.width();
    const double H = picture.height();
    const int columns = int(std::ceil(std::sqrt(W * 48 / H / 1.5)));
    const int rows = (48 + columns - 1) / columns;
    const double gridWidth = columns * 368.0 - 32;
    const double gridHeight = rows * 256.0 - 32;
    const double s = std::clamp(std::min((W - 84) / gridWidth, (H - 180) / gridHeight), 0.025, 1.45);
    // The card fill is a dark, 87 % cover: wherever it lies, it is far less blue
    // than the backdrop in the gap beside it.
    int shown = 0;
    for (int i = 0; i < 48; ++i) {
        const double left = W / 2 + s * ((i % columns) * 368.0 - gridWidth / 2);
        const double top = H / 2 + s * ((i / columns) * 256.0 - gridHeight / 2);
        const QPoint middle(int(left + s * 168), int(top + s * 140));
        const QPoint gap(int(left + s * 352), middle.y());
        const int card = qBlue(picture.pixel(middle));
        const int beside = qBlue(picture.pixel(gap));
        EXPECT_LT(card + 8, beside) << "card " << i + 1 << " at " << middle.x() << "," << middle.y();
        shown += card + 8 < beside;
    }
    EXPECT_EQ(shown, 48);
}

} // namespace
