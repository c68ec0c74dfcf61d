#include "ViewsFixture.h"

#include "panel/views/ActionSheet.h"
#include "panel/views/Controls.h"

#include <QTest>

// With nothing selected the sheet lists one entry ("Im Chat öffnen"), highlighted.
TEST_F(ViewTest, SheetOverTheWholePanel)
{
    m().query = QStringLiteral("zzzzqqq-nichts");
    m().actionIndex = 0;
    m().actionOpen = true;
    settle();
    ActionSheet* sheet = v().actionSheet();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->geometry(), v().rect());
    ASSERT_EQ(sheet->buttons().size(), m().actionsForSelection().size());
    ASSERT_FALSE(sheet->buttons().isEmpty());
    EXPECT_EQ(sheet->highlighted(), 0);
    EXPECT_EQ(sheet->card()->width(), 345);
    EXPECT_EQ(sheet->card()->geometry().right(), v().width() - 16 - 1);
    EXPECT_EQ(sheet->card()->geometry().bottom(), v().height() - 16 - 1);

    m().actionOpen = false;
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(v().size(), QSize(670, 565));
}

// The edge light lies over everything once: over the plate while the sheet is shut,
// over the sheet's dim layer while it is open, never over a light beneath the dim.
TEST_F(ViewTest, TheEdgeLightLiesOverTheSheetOnce)
{
    // The rim at the top edge, where the light is brightest, and the plate just
    // inside it; in premultiplied red, where the light adds a * (255 - beneath).
    const auto sample = [this] {
        const QImage shot = v().grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return std::pair<double, double> { qRed(shot.pixel(90, 0)), qRed(shot.pixel(90, 3)) };
    };
    const auto light = [](std::pair<double, double> rimAndInside) {
        return (rimAndInside.first - rimAndInside.second) / (255 - rimAndInside.second);
    };
    settle();
    const auto shut = sample();
    ASSERT_GT(light(shut), 0.15) << "the rim is lit";
    m().actionOpen = true;
    settle();
    const auto open = sample();
    EXPECT_LT(open.second, shut.second) << "the sheet dims the plate";
    EXPECT_NEAR(light(open), light(shut), 0.03) << "one light over the dim layer";
    m().actionOpen = false;
    settle();
    EXPECT_EQ(sample(), shut);
    m().actionOpen = true;
    settle();
    EXPECT_EQ(sample(), open);
}

TEST_F(ViewTest, DimLayerClosesWithoutRunning)
{
    m().actionOpen = true;
    settle();
    const QString route = m().route();
    QTest::mouseClick(v().actionSheet(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_FALSE(m().actionOpen());
    EXPECT_EQ(m().route(), route);
    EXPECT_TRUE(shell.calls.isEmpty());
}

TEST_F(ViewTest, ClickOnAnEntryClosesThenRunsIt)
{
    m().query = QStringLiteral("zzzzqqq-nichts");
    m().actionOpen = true;
    settle();
    const QList<Row> entries = m().actionsForSelection();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().title, QStringLiteral("Im Chat öffnen"));
    QTest::mouseClick(v().actionSheet()->buttons().first(), Qt::LeftButton);
    EXPECT_FALSE(m().actionOpen());
    EXPECT_EQ(m().route(), QStringLiteral("Chat"));
}

TEST(ActionSheetCard, IndexPastTheEndHighlightsNothing)
{
    ActionSheet sheet;
    sheet.resize(670, 565);
    sheet.apply({ { "doc.on.doc", "Pfad kopieren" }, { "folder", "Im Finder zeigen" } }, 5);
    EXPECT_EQ(sheet.buttons().size(), 2);
    EXPECT_EQ(sheet.highlighted(), 5);
    int ran = -1;
    bool dismissed = false;
    sheet.onRun = [&](int i) { ran = i; };
    sheet.onDismiss = [&] { dismissed = true; };
    sheet.show();
    QTest::mouseClick(sheet.buttons().at(1), Qt::LeftButton);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(dismissed);
    // A click on the card beside the entries closes nothing.
    QTest::mouseClick(sheet.card(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(dismissed);
}

// The entries name rows of other programs ("Öffnen · R&D Werkzeug" for an application
// of that name): they show as written and take no Alt key.
TEST(ActionSheetEntries, TitlesAreDrawnAsWrittenWithoutMnemonics)
{
    ActionSheet sheet;
    sheet.resize(670, 565);
    sheet.apply({ { QStringLiteral("return"), QStringLiteral("Öffnen · R&D Werkzeug") },
                    { QStringLiteral("folder"), QStringLiteral("Im Finder zeigen") } },
        0);
    sheet.show();
    ASSERT_EQ(sheet.buttons().size(), 2);
    EXPECT_EQ(sheet.buttons()[0]->text(), QStringLiteral("Öffnen · R&D Werkzeug"));
    EXPECT_EQ(sheet.buttons()[0]->shownText(), QStringLiteral("Öffnen · R&D Werkzeug"));
    EXPECT_TRUE(sheet.buttons()[0]->shortcut().isEmpty());
}
