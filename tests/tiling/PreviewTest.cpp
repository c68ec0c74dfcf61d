// The column demo of the settings: its keys and buttons run the strip commands the
// real manager uses, on four made-up windows, and never more than that.
#include "Input.h"

#include "support/TestEnv.h"
#include "tiling/internal/TilingPreview.h"

#include <QAbstractButton>
#include <QDir>

#include <gtest/gtest.h>

namespace {

class PreviewTest : public ::testing::Test {
protected:
    PreviewTest()
    {
        preview.resize(560, 220);
        preview.setReduceMotion(true);
        preview.show();
        drainEvents();
    }
    // Qt takes the modifiers of the last key it delivered as the ones held; a
    // test that ends on a Shift chord would leave Shift held for the tests after
    // it in this process. A key without modifiers lets it go.
    ~PreviewTest() override { press(Qt::Key_F35); }
    // A key in the demo area; whether the demo took it.
    bool press(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
        event.setAccepted(false);
        QApplication::sendEvent(preview.demoArea(), &event);
        return event.isAccepted();
    }
    static TilingStrip after(const QString& command)
    {
        TilingStrip strip = TilingStrip::sample();
        strip.act(command);
        return strip;
    }

    TestEnv env;
    TilingPreview preview;
};

TEST_F(PreviewTest, StartsOnTheSampleStripAtTheLeftEdge)
{
    EXPECT_EQ(preview.strip(), TilingStrip::sample());
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(preview.tile(i), nullptr) << i;
    EXPECT_TRUE(preview.tile(1)->active());
    EXPECT_FALSE(preview.tile(0)->active());
    EXPECT_EQ(preview.tile(0)->name(), "Notizen");
    // Notizen above Editor, then Terminal, then Safari beyond the right edge.
    EXPECT_EQ(preview.tile(0)->x(), 8);
    EXPECT_LT(preview.tile(0)->y(), preview.tile(1)->y());
    EXPECT_GT(preview.tile(3)->geometry().right(), preview.demoArea()->width());
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    preview.grab().save(DELVANE_BUILD_DIR "/screenshots/PreviewTest.StartsOnTheSampleStripAtTheLeftEdge.png");
}

TEST_F(PreviewTest, KeysRunTheirStripCommands)
{
    struct Case {
        int code;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        const char* command;
    };
    const Case cases[] = {
        { Qt::Key_Left, Qt::NoModifier, "", "focus left" },
        { Qt::Key_Right, Qt::NoModifier, "", "focus right" },
        { Qt::Key_Up, Qt::NoModifier, "", "focus up" },
        { Qt::Key_Down, Qt::AltModifier, "", "focus down" },
        { Qt::Key_Right, Qt::ShiftModifier, "", "move right" },
        { Qt::Key_Up, Qt::ShiftModifier, "", "move up" },
        { Qt::Key_Right, Qt::ShiftModifier | Qt::MetaModifier, "", "move-column right" },
        { Qt::Key_T, Qt::NoModifier, "t", "toggle-column-tabbed" },
        { Qt::Key_Period, Qt::NoModifier, ".", "cycle-size forward" },
        { Qt::Key_F, Qt::NoModifier, "f", "toggle-container-full-primary-span" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        click(preview.resetButton());
        EXPECT_TRUE(press(c.code, c.modifiers, QString::fromUtf8(c.text)));
        EXPECT_EQ(preview.strip(), after(QString::fromUtf8(c.command)));
    }
    // What the examples say in words.
    click(preview.resetButton());
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(preview.strip().column(1), preview.strip().column(2));
    click(preview.resetButton());
    press(Qt::Key_Right, Qt::ShiftModifier | Qt::MetaModifier);
    EXPECT_EQ(preview.strip().columns[0].ids, QList<qint64> { 2 });
    EXPECT_EQ(preview.strip().columns[1].ids, (QList<qint64> { 0, 1 }));

    // ⌘ (Ctrl) keys and keys the demo has no use for go on to the page.
    click(preview.resetButton());
    EXPECT_FALSE(press(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_FALSE(press(Qt::Key_T, Qt::ControlModifier, "t"));
    EXPECT_FALSE(press(Qt::Key_X, Qt::NoModifier, "x"));
    EXPECT_EQ(preview.strip(), TilingStrip::sample());
}

TEST_F(PreviewTest, ClosingAndAddingDemoWindows)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(press(Qt::Key_W, Qt::NoModifier, "w")) << i;
    EXPECT_TRUE(preview.strip().ids().isEmpty());
    EXPECT_FALSE(press(Qt::Key_W, Qt::NoModifier, "w"));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(preview.tile(i), nullptr);
    EXPECT_TRUE(press(Qt::Key_N, Qt::NoModifier, "n"));
    EXPECT_EQ(preview.strip().ids(), QList<qint64> { 0 });
    EXPECT_EQ(preview.strip().focus, 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(press(Qt::Key_N, Qt::NoModifier, "n"));
    EXPECT_EQ(preview.strip().ids().size(), 4);
    EXPECT_FALSE(press(Qt::Key_N, Qt::NoModifier, "n"));
}

TEST_F(PreviewTest, AClickFocusesATileAndTheButtonsAndResetWork)
{
    click(preview.tile(3));
    EXPECT_EQ(preview.strip().focus, 3);
    EXPECT_EQ(preview.strip().columns[2].last, 3);
    EXPECT_TRUE(preview.tile(3)->active());
    // Safari's column is centred as far as the strip's right end allows: it ends at the area's edge.
    EXPECT_EQ(preview.tile(3)->geometry().right() + 1, preview.demoArea()->width() - 8);

    const QList<QAbstractButton*> buttons = preview.controlButtons();
    ASSERT_EQ(buttons.size(), 9);
    EXPECT_EQ(buttons[6]->toolTip(), "Breite · ⌥.");
    click(preview.resetButton());
    click(buttons[6]);
    EXPECT_EQ(preview.strip(), after("cycle-size forward"));
    click(buttons[7]);
    TilingStrip expected = after("cycle-size forward");
    expected.act(u"toggle-column-tabbed");
    EXPECT_EQ(preview.strip(), expected);
    click(preview.resetButton());
    EXPECT_EQ(preview.strip(), TilingStrip::sample());
}

TEST_F(PreviewTest, ChangesGlideUnlessMotionIsReduced)
{
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_FALSE(preview.animating());
    preview.setReduceMotion(false);
    press(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(preview.animating());
    EXPECT_TRUE(waitUntil([this] { return !preview.animating(); }, 2));
}

} // namespace
