// Insertion of dictated text: the focused field of another application (through
// the sim accessibility interface), this application's own text fields, the
// typed pieces and the live stream that replaces only the changed tail.
#include "VoiceTest.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimEventTaps.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"
#include "voice/VoiceStream.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The process id is part of each target, and typed text is logged with it.
constexpr qint32 editorPid = 4242;

// Fixture for fields of another application. It works on VoiceTarget and VoiceStream directly,
// with no controller and no session.
class Insertion : public ::testing::Test {
protected:
    void SetUp() override
    {
        simWorkspace().addApp(RunningApp { editorPid, "Editor", "editor.desktop", "", false, false, true });
        // A target is written only while its application is in front, so the editor has to be
        // active.
        simWorkspace().activate(editorPid);
    }
    // A focused field of the editor with `text` and the caret at `caret` (none:
    // the field reports no selection).
    VoiceTarget field(const QString& text, std::optional<AXRange> caret)
    {
        const AXElement element = simAccessibility().addTextField(editorPid, AX::textFieldRole, text, caret);
        // The caret is read back from the element as the real code would do it, so a field that
        // reports none gives a target without a selection.
        return VoiceTarget { editorPid, element, VoiceTarget::caret(element) };
    }
    QString textOf(const VoiceTarget& target)
    {
        const AXValue value = simAccessibility().attribute(target.field, AX::value);
        return std::get<QString>(value);
    }
    TestEnv env;
};

TEST(Chunks, PiecesOfTwentyUnitsThatNeverSplitACharacter)
{
    // 45 units make pieces of 20, 20 and 5: each is filled before the next begins.
    const auto pieces = VoiceTarget::chunks(QString(45, u'a'));
    ASSERT_TRUE(pieces);
    EXPECT_EQ(*pieces, (QStringList { QString(20, u'a'), QString(20, u'a'), QString(5, u'a') }));

    // One letter with 25 combining marks is a single character of 26 units.
    QString heavy = QStringLiteral("a");
    // The base letter and its 25 marks make 26 units, more than a piece can hold. The whole text
    // is then refused, even the "ok " that would fit.
    for (int i = 0; i < 25; ++i)
        heavy += QChar(0x0301);
    EXPECT_FALSE(VoiceTarget::chunks(QStringLiteral("ok ") + heavy));
    // Empty text is valid and gives an empty list, which is different from the refusal above.
    EXPECT_EQ(VoiceTarget::chunks(QString()), QStringList());

    // "Grüße 👋🏾 aus Augsburg! " is 31 bytes of UTF-8; its emoji with the skin tone
    // is one character of four units.
    const QString greeting = QStringLiteral("Grüße \U0001F44B\U0001F3FE aus Augsburg! ");
    // A check of the literal itself: 7 bytes for the first word, 1 for the space, 8 for the emoji
    // and 15 for the rest.
    ASSERT_EQ(greeting.toUtf8().size(), 31);
    const QString text = greeting.repeated(8);
    const auto split = VoiceTarget::chunks(text);
    ASSERT_TRUE(split);
    for (const QString& piece : *split) {
        EXPECT_LE(piece.size(), 20);
        // A low surrogate in front would mean that the cut went through a surrogate pair.
        EXPECT_FALSE(piece.front().isLowSurrogate()) << "a piece begins inside a character";
        // 0xD83C is the first half of the skin tone. The hand begins with 0xD83D, so a piece may
        // start with the hand but not with its tone.
        EXPECT_NE(piece.front(), QChar(0xD83C)) << "the skin tone was cut from its hand";
    }
    // The pieces joined give the text back, so nothing is lost or doubled at the cuts.
    EXPECT_EQ(split->join(QString()), text);
}

TEST_F(Insertion, OnlyAnEnabledTextFieldIsATarget)
{
    // An empty enabled means that the field does not report the attribute at all, which is not the
    // same as reporting false.
    struct Case {
        QString role;
        QString subrole;
        std::optional<bool> enabled;
        bool target;
    };
    // The role must fit, the subrole must not be the secure one, and enabled must not be false. A
    // missing enabled counts as enabled, and a true one does not make up for a wrong role.
    const Case cases[] = {
        { AX::textFieldRole, {}, std::nullopt, true },
        { AX::textAreaRole, {}, true, true },
        { AX::comboBoxRole, {}, std::nullopt, true },
        { AX::textFieldRole, AX::secureTextField, std::nullopt, false },
        { AX::textFieldRole, {}, false, false },
        { AX::staticTextRole, {}, true, false },
        { QStringLiteral("AXButton"), {}, true, false },
    };
    for (const Case& c : cases) {
        // Each case adds a new field, and focus() then has to judge this one.
        const AXElement element = simAccessibility().addTextField(editorPid, c.role, "Text", AXRange { 0, 0 });
        if (!c.subrole.isEmpty())
            simAccessibility().put(element, AX::subrole, c.subrole);
        if (c.enabled)
            simAccessibility().put(element, AX::enabled, *c.enabled);
        EXPECT_EQ(VoiceTarget::focus(editorPid).has_value(), c.target)
            << c.role.toStdString() << " " << c.subrole.toStdString();
    }
}

TEST_F(Insertion, OneTimeInsertionAndItsTypedFallback)
{
    // A field that reports no selection takes the text through its selected text,
    // as long as its caret still cannot be read.
    VoiceTarget blind = field("Anfang ", std::nullopt);
    ASSERT_FALSE(blind.selection);
    EXPECT_TRUE(blind.insert("Hallo"));
    EXPECT_EQ(textOf(blind), "Anfang Hallo");
    // The target was captured without a caret. A caret that appears later no longer matches it, so
    // the insertion is refused rather than guessed at.
    simAccessibility().put(blind.field, AX::selectedTextRange, AXRange { 3, 0 });
    EXPECT_FALSE(blind.insert("mehr")) << "the caret can be read now: another field state";

    // Without a writable selected text, the text is typed in pieces at a known caret.
    simAccessibility().setWriteResult(AX::selectedText, AXWrite::unsupported);
    VoiceTarget typed = field("", AXRange { 0, 0 });
    const QString long45 = QString(45, u'x');
    // The write is reported as unsupported, and the target has a known caret, so the text goes out
    // as key events cut by chunks().
    EXPECT_TRUE(typed.insert(long45));
    EXPECT_EQ(simEventTaps().typed(),
        (QStringList { QStringLiteral("4242 ") + QString(20, u'x'), QStringLiteral("4242 ") + QString(20, u'x'),
            QStringLiteral("4242 ") + QString(5, u'x') }));

    struct Refusal {
        const char* why;
        QString text;
    };
    // These texts are turned down as a whole before the first piece, so no half of one is ever
    // typed.
    const Refusal refusals[] = {
        { "a line break cannot be typed", QStringLiteral("Zeile\nZeile") },
        { "a zero-width joiner cannot be typed", QStringLiteral("Familie \U0001F468\u200D\U0001F469") },
        { "nothing to insert", QString() },
    };
    for (const Refusal& refusal : refusals)
        EXPECT_FALSE(typed.insert(refusal.text)) << refusal.why;
    EXPECT_FALSE(blind.insert("getippt")) << "no typing without a known caret";
    // Still the three pieces of the 45 letters: none of the refusals has typed anything.
    EXPECT_EQ(simEventTaps().typed().size(), 3);

    // Unlike unsupported, failure ends the insertion at once, with no typed fallback.
    simAccessibility().setWriteResult(AX::selectedText, AXWrite::failure);
    EXPECT_FALSE(typed.insert("abc")) << "a refused write is no reason to type";
    simAccessibility().setWriteResult(AX::selectedText, AXWrite::notImplemented);
    // While secure input is on, typing is refused as well.
    simEventTaps().setSecureInput(true);
    EXPECT_FALSE(typed.insert("geheim"));
    simEventTaps().setSecureInput(false);
    simWorkspace().addApp(RunningApp { editorPid + 1, "Andere", "andere.desktop", "", false, false, true });
    // The target still belongs to the first editor, which is no longer in front, so typing would
    // reach the wrong program.
    simWorkspace().activate(editorPid + 1);
    EXPECT_FALSE(typed.insert("woanders"));
    EXPECT_EQ(simEventTaps().typed().size(), 3);
}

TEST_F(Insertion, LiveStreamReplacesOnlyTheTail)
{
    VoiceStream stream;
    // The caret at 7 lies between the two spaces, so that the live text has one on either side.
    stream.original = field("Vorher  Nachher", AXRange { 7, 0 });
    ASSERT_TRUE(stream.incremental());

    ASSERT_TRUE(stream.write("Hallo"));
    ASSERT_TRUE(stream.write("Hallo Welt"));
    // The log is emptied so that the counts below cover the last write alone.
    simAccessibility().clearLog();
    // The live text starts at 7 and shares the 7 units "Hallo W" with the new one. The change
    // therefore begins at 14 and covers the 3 units "elt".
    ASSERT_TRUE(stream.write("Hallo Wald"));
    EXPECT_EQ(textOf(*stream.original), "Vorher Hallo Wald Nachher");
    // Only "elt" was selected and replaced: the common start "Hallo W" stayed.
    EXPECT_EQ(simAccessibility().count(
                  QStringLiteral("set ") + QString::number(stream.original->field.ref) + " AXSelectedTextRange {14,3}"),
        1)
        << simAccessibility().log().join('\n').toStdString();
    EXPECT_EQ(simAccessibility().count(
                  QStringLiteral("set ") + QString::number(stream.original->field.ref) + " AXSelectedText \"ald\""),
        1);

    // A caret the user moved makes the next write fail; the text stays.
    simAccessibility().put(stream.original->field, AX::selectedTextRange, AXRange { 2, 0 });
    // The stream expects the caret at the end of its own text, 7 and 10, so 17. At 2 it takes the
    // field as being in the user's hands.
    EXPECT_FALSE(stream.write("Hallo Waldrand"));
    EXPECT_EQ(textOf(*stream.original), "Vorher Hallo Wald Nachher");
    // Back at 17 the field matches the stream's record again, which lets the rollback take its
    // text out.
    simAccessibility().put(stream.original->field, AX::selectedTextRange, AXRange { 17, 0 });

    stream.rollback();
    EXPECT_TRUE(stream.finished);
    EXPECT_EQ(textOf(*stream.original), "Vorher  Nachher");
    EXPECT_FALSE(stream.complete("Hallo")) << "a rolled-back stream writes nothing more";
}

TEST_F(Insertion, LiveWritingNeedsAReadableRevisableField)
{
    VoiceTarget noRange = field("Text", AXRange { 4, 0 });
    // Without any parameterized attribute the text of a range cannot be read back, so the stream
    // could not check its own live text.
    simAccessibility().setParameterized(noRange.field, QStringList());
    VoiceStream stream;
    stream.original = noRange;
    EXPECT_FALSE(stream.incremental());
    // Decided once: a field that learns to read ranges later stays one-time.
    simAccessibility().setParameterized(noRange.field, QStringList { AX::stringForRange });
    EXPECT_FALSE(stream.incremental());
    // A stream that is not incremental still delivers: the whole text goes in once, at the caret
    // at 4.
    EXPECT_TRUE(stream.complete(" fertig"));
    EXPECT_EQ(textOf(noRange), "Text fertig");

    VoiceStream selected;
    // The range starts at 0 and is 4 long, so all of "Text" is selected.
    selected.original = field("Text", AXRange { 0, 4 });
    EXPECT_FALSE(selected.incremental()) << "a selection is never written over live";
    EXPECT_FALSE(selected.complete("neu")) << "nor replaced at the end";

    // A field whose text changed under the live text is not written.
    VoiceStream changed;
    changed.original = field("", AXRange { 0, 0 });
    ASSERT_TRUE(changed.write("eins"));
    // Same length and same place, only other letters: the stream compares the content and not just
    // the positions.
    simAccessibility().put(changed.original->field, AX::value, QStringLiteral("EINS"));
    EXPECT_FALSE(changed.write("eins zwei"));
    changed.interrupted = true;
    EXPECT_FALSE(changed.complete("eins zwei drei"));
    // Rolling back would delete text that is no longer the stream's, so the field keeps what it
    // has.
    changed.rollback();
    EXPECT_EQ(textOf(*changed.original), "EINS") << "live text of an interrupted stream stays";
}

// This application's own fields are written directly.
class OwnField : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        line = new QLineEdit(&window);
        plain = new QPlainTextEdit(&window);
        layout->addWidget(line);
        layout->addWidget(plain);
        window.show();
        window.activateWindow();
        // Focus is given only within an active window, so every test here depends on this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void focus(QWidget* widget)
    {
        widget->setFocus();
        // Focus may change only after events have run, and VoiceEditor::capture() works from the
        // focused widget.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == widget; }, 5));
    }
    // Declared before the window and so destroyed after it: the widgets go while the environment
    // still exists.
    TestEnv env;
    QWidget window;
    // Both fields are children of the window, which deletes them.
    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;
};

TEST_F(OwnField, LiveTextFollowsTheRecogniserAndRollsBack)
{
    // The same steps run on both kinds of field, which hold text and caret in different ways but
    // must behave alike.
    for (QWidget* widget : { static_cast<QWidget*>(line), static_cast<QWidget*>(plain) }) {
        SCOPED_TRACE(widget->metaObject()->className());
        focus(widget);
        // A range is a start and a length, so this one covers all the text there is.
        VoiceEditing::replace(widget, { 0, VoiceEditing::text(widget).size() }, "Vorher  Nachher");
        // Replacing nothing with nothing changes no text and only sets the caret, here to 7. The
        // test uses the same call later to play the user.
        VoiceEditing::replace(widget, { 7, 0 }, QString());
        const std::optional<VoiceEditor> editor = VoiceEditor::capture();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->selection, (AXRange { 7, 0 }));

        VoiceStream stream;
        // A stream for an own field is given local where one for another application is given
        // original. The calls after that are the same.
        stream.local = editor;
        ASSERT_TRUE(stream.incremental());
        ASSERT_TRUE(stream.write("Hallo Welt"));
        ASSERT_TRUE(stream.write("Hallo Wald"));
        EXPECT_EQ(VoiceEditing::text(widget), "Vorher Hallo Wald Nachher");

        // The user moves the caret: the stream stops writing.
        VoiceEditing::replace(widget, { 2, 0 }, QString());
        EXPECT_FALSE(stream.write("Hallo Waldrand"));
        // 17 is the end of the live text, 7 and 10 units, where the stream left the caret.
        VoiceEditing::replace(widget, { 17, 0 }, QString());
        stream.rollback();
        EXPECT_EQ(VoiceEditing::text(widget), "Vorher  Nachher");
    }
}

TEST_F(OwnField, OneTimeInsertionChecksTheField)
{
    focus(line);
    // setText() puts the cursor at the end, so the dictated text is appended.
    line->setText("Anfang");
    VoiceStream stream;
    stream.local = VoiceEditor::capture();
    ASSERT_TRUE(stream.local);
    EXPECT_TRUE(stream.complete(" und Ende"));
    EXPECT_EQ(line->text(), "Anfang und Ende");

    // Another field took the focus: nothing is inserted anywhere.
    VoiceStream moved;
    moved.local = VoiceEditor::capture();
    // The editor was captured on the line, and the focus moves before the text arrives. The
    // insertion must not follow it.
    focus(plain);
    EXPECT_FALSE(moved.complete("weg"));
    EXPECT_EQ(line->text(), "Anfang und Ende");
    EXPECT_TRUE(plain->toPlainText().isEmpty());

    line->setEchoMode(QLineEdit::Password);
    // The plain field still has the focus here. Without this line the capture would test that
    // field and not the password one.
    focus(line);
    EXPECT_FALSE(VoiceEditor::capture()) << "a password field never receives a dictation";
    // Back to normal, so that secure input is the only reason for the last refusal.
    line->setEchoMode(QLineEdit::Normal);
    simEventTaps().setSecureInput(true);
    EXPECT_FALSE(VoiceEditor::capture());
}

} // namespace
