#include "ViewsFixture.h"

#include <QImage>
#include <QPixmap>

// Draws the start page into the build folder, for a look at it.
TEST_F(ViewTest, StartPageRendersAtPanelSize)
{
    const QPixmap picture = v().grab();
    EXPECT_EQ(picture.size(), QSize(670, 565));
    EXPECT_TRUE(picture.save(QStringLiteral(DELVANE_BUILD_DIR "/views-start.png")));
}
