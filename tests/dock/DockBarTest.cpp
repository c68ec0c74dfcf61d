// The pinned bar's view: its sizes at the bar widths where they change, the
// field's text and placeholder on plain and other pages, the clear button, and
// a picture of the bar over a desktop.
#include "dock/DockBar.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/Theme.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The second round handles what the first one queued. The tests call this between changing the
// model and reading the bar.
void drain()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class DockBarTest : public ::testing::Test {
protected:
    // The shell is reached through a global pointer, so it is set before a test builds its bar and
    // taken back before the fixture's shell is destroyed.
    void SetUp() override { setAppShell(&shell); }
    void TearDown() override { setAppShell(nullptr); }

    TestEnv env;
    RecordingShell shell;
    Model model;
};

TEST_F(DockBarTest, SizesFollowTheBarsWidth)
{
    // The widths sit on both sides of each step: spacing and padding change between 219 and 220,
    // the font between 229 and 230.
    const struct {
        double width;
        int spacing;
        int padding;
        int font;
    } cases[] = {
        { 219, 5, 7, 13 },
        { 220, 10, 15, 13 },
        { 229, 10, 15, 13 },
        { 230, 10, 15, 16 },
    };
    // One bar goes through all widths, so each row also checks the change from the row before.
    DockBar bar(model, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The model's width is set as well as the widget's own; resizing alone would leave the
        // model at its old value.
        model.barWidth = c.width;
        drain();
        bar.resize(int(c.width), 40);
        EXPECT_EQ(bar.layout()->spacing(), c.spacing);
        EXPECT_EQ(bar.layout()->contentsMargins(), QMargins(c.padding, 0, c.padding, 0));
        EXPECT_EQ(bar.input()->field()->font().pixelSize(), c.font);
        EXPECT_EQ(bar.input()->height(), 22);
    }
}

TEST_F(DockBarTest, TheFieldShowsTheQueryOnlyOnAPlainPage)
{
    const struct {
        const char* name;
        QString route;
        bool plain;
        QString text;
        QString placeholder;
        bool clear;
    } cases[] = {
        { "the start page", "", true, "Rech", "Suchen oder /Befehl", true },
        { "a plain page with a list", "Schnellaktionen", true, "Rech", "Filtern …", true },
        { "a page that is not plain", "settings", false, "", "Suchen oder /Befehl", false },
    };
    DockBar bar(model, nullptr);
    bar.resize(304, 44);
    // A child of a hidden window never counts as visible, so the clear button can only be checked
    // once the bar is shown.
    bar.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset(c.route, false, std::nullopt);
        // Set after the reset and on every page. On the settings page the model holds a query too,
        // yet the field must stay empty.
        model.query = QStringLiteral("Rech");
        drain();
        ASSERT_EQ(model.normal(), c.plain);
        EXPECT_EQ(bar.input()->field()->text(), c.text);
        EXPECT_EQ(bar.input()->field()->placeholderText(), c.placeholder);
        EXPECT_EQ(bar.clearButton()->isVisible(), c.clear);
    }

    // Without a query there is nothing to clear; the clear button empties it.
    model.reset(QString(), false, std::nullopt);
    model.query = QString();
    drain();
    EXPECT_FALSE(bar.clearButton()->isVisible());
    model.query = QStringLiteral("abc");
    // Not 0, so that the click's return to the first row can be seen.
    model.selected = 3;
    drain();
    ASSERT_TRUE(bar.clearButton()->isVisible());
    // Forgets earlier calls, so the focus call found below comes from the click.
    shell.calls.clear();
    bar.clearButton()->click();
    drain();
    EXPECT_EQ(model.query(), "");
    EXPECT_EQ(model.selected(), 0);
    EXPECT_EQ(bar.input()->field()->text(), "");
    EXPECT_TRUE(shell.calls.contains("focus"));
    EXPECT_FALSE(bar.clearButton()->isVisible());
}

TEST_F(DockBarTest, TheBarOverADesktop)
{
    // The appearance is forced for the whole process, so it is handed back below, before the pixel
    // checks.
    Theme::forceDark(true);
    model.barWidth = 304;
    model.query = QStringLiteral("Rechner");
    DockBar bar(model, nullptr);
    bar.resize(304, 44);
    bar.show();
    drain();
    const QImage face = bar.grab().toImage();

    // The bar lies over a Dock on a desktop picture, as on the screen.
    QImage shot(344, 84, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shot);
    QLinearGradient desktop(0, 0, 344, 84);
    desktop.setColorAt(0, QColor(40, 70, 120));
    desktop.setColorAt(1, QColor(120, 60, 110));
    painter.fillRect(shot.rect(), desktop);
    painter.fillRect(QRect(0, 10, 344, 64), QColor(255, 255, 255, 40));
    // The shot is 40 larger than the bar in both directions, which leaves a margin of 20 on every
    // side.
    painter.drawImage(QPoint(20, 20), face);
    painter.end();
    const QString shots = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(shot.save(shots + "/DockBarTest.TheBarOverADesktop.png"));
    Theme::forceDark(std::nullopt);

    // The plate fills the bar; its corners stay clear.
    EXPECT_EQ(qAlpha(face.pixel(0, 0)), 0);
    // The grab is measured in device pixels: the width already is, while the 2 points from the top
    // must be scaled.
    EXPECT_GT(qAlpha(face.pixel(face.width() / 2, 2 * face.devicePixelRatio())), 0);
}

} // namespace
