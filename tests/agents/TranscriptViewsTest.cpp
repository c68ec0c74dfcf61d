#include "PageFixture.h"

#include <QTest>

namespace {

using Kind = ChatTranscript::Kind;

// One transcript of a session, drawn at the feed's width.
class Transcript : public AgentViewTest {
protected:
    Transcript()
    {
        view = std::make_unique<QuarnTranscript>(*model);
        view->resize(628, 600);
        view->show();
    }

    void draw(const QString& snapshot, const QStringList& sent = {}, bool raw = false)
    {
        QuarnTranscript::Fields fields;
        fields.snapshot = snapshot;
        fields.sent = sent;
        fields.raw = raw;
        fields.title = QStringLiteral("Demo  ·  w1");
        view->apply(fields);
        view->resize(628, 1200);
        drainEvents();
    }

    // What the transcript shows, top to bottom, as "kind: text" lines.
    QStringList shown() const
    {
        QStringList lines;
        QWidget* blocks = view->findChild<QWidget*>(QStringLiteral("blocks"));
        if (!blocks)
            return lines;
        for (QWidget* child : blocks->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (auto* prompt = qobject_cast<ChatPrompt*>(child))
                lines << QStringLiteral("sent: ") + prompt->text();
            else if (auto* block = qobject_cast<TranscriptBlock*>(child))
                lines << QStringLiteral("block %1: ").arg(int(block->block().kind)) + block->block().text;
            else if (child->objectName() == QLatin1String("answerHeader"))
                lines << QStringLiteral("header: ") + child->findChild<LineLabel*>()->text();
            else if (child->objectName() == QLatin1String("waiting"))
                lines << QStringLiteral("waiting: ") + child->findChild<TextView*>()->text();
        }
        return lines;
    }

    std::unique_ptr<QuarnTranscript> view;
};

QString blockLine(Kind kind, const QString& text)
{
    return QStringLiteral("block %1: ").arg(int(kind)) + text;
}

TEST_F(Transcript, AnEmptyTerminalWaitsInEitherMode)
{
    draw(QString());
    EXPECT_EQ(shown(), QStringList { QStringLiteral("waiting: Warte auf eine Antwort …") });
    draw(QString(), {}, true);
    auto* raw = view->findChild<QWidget*>(QStringLiteral("rawTerminal"));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->findChild<TextView*>()->text(), QStringLiteral("Warte auf Terminalausgabe …"));
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("blocks")), nullptr);
}

TEST_F(Transcript, TheRawModeShowsTheTextAsItCame)
{
    const QString terminal = QStringLiteral("\x1B[1m› Hallo\x1B[0m\n<b>kein Markup</b> & *kein* Markdown");
    draw(terminal, {}, true);
    auto* raw = view->findChild<QWidget*>(QStringLiteral("rawTerminal"));
    ASSERT_NE(raw, nullptr);
    TextView* text = raw->findChild<TextView*>();
    EXPECT_EQ(text->text(), terminal);
    EXPECT_FALSE(text->document()->toHtml().contains(QStringLiteral("<b>kein")));
    EXPECT_EQ(text->document()->defaultFont().family(), Theme::monospace(12).family());
}

TEST_F(Transcript, SentPromptsTheTerminalDoesNotShowBecomeBubblesAbove)
{
    struct Case {
        const char* name;
        QStringList sent;
        QString snapshot;
        QStringList unmatched;
    };
    const QList<Case> cases {
        { "threeSendsOneShown", { "noch mal", "noch mal", "noch mal" }, "› noch mal\nGut.",
            { "noch mal", "noch mal" } },
        { "theNewestAreMatchedFirst", { "a", "b", "a" }, "› a\nok", { "a", "b" } },
        { "allShown", { "eins", "zwei" }, "› eins\nA\n\n› zwei\nB", {} },
        { "comparedExactly", { "Eins" }, "› eins", { "Eins" } },
        { "notShownYet", { "neu" }, "", { "neu" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuarnTranscript::unmatched(ChatTranscript::parse(c.snapshot), c.sent), c.unmatched);
    }

    // Drawn: the bubbles first, then the blocks.
    draw(QStringLiteral("› noch mal\nGut."), { "noch mal", "noch mal", "noch mal" });
    EXPECT_EQ(shown(),
        (QStringList { QStringLiteral("sent: noch mal"), QStringLiteral("sent: noch mal"),
            blockLine(Kind::prompt, QStringLiteral("noch mal")), QStringLiteral("header: Demo  ·  w1"),
            blockLine(Kind::prose, QStringLiteral("Gut.")) }));
    saveScreenshot(*view);
}

TEST_F(Transcript, TheAnswerHeaderStandsBeforeTheFirstProseAndAfterEachPrompt)
{
    draw(QStringLiteral(
        "Erste Antwort\n\nNoch mehr Text\n```\ncode\n```\nDanach\n[quarnctl] Hinweis\nTail\n› Frage\nAntwort"));
    EXPECT_EQ(shown(),
        (QStringList { QStringLiteral("header: Demo  ·  w1"), blockLine(Kind::prose, QStringLiteral("Erste Antwort")),
            blockLine(Kind::prose, QStringLiteral("Noch mehr Text")),
            blockLine(Kind::code, QStringLiteral("```\ncode\n```")), blockLine(Kind::prose, QStringLiteral("Danach")),
            blockLine(Kind::note, QStringLiteral("[quarnctl] Hinweis")), blockLine(Kind::prose, QStringLiteral("Tail")),
            blockLine(Kind::prompt, QStringLiteral("Frage")), QStringLiteral("header: Demo  ·  w1"),
            blockLine(Kind::prose, QStringLiteral("Antwort")) }));
}

TEST_F(Transcript, UnchangedFieldsAreNotDrawnAgain)
{
    draw(QStringLiteral("Text"));
    const int draws = view->draws();
    draw(QStringLiteral("Text"));
    EXPECT_EQ(view->draws(), draws);
    draw(QStringLiteral("Text"), { QStringLiteral("neu") });
    EXPECT_EQ(view->draws(), draws + 1);
}

TEST_F(Transcript, CopyingACodeBlockCopiesItsFencesToo)
{
    draw(QStringLiteral("```sh\nls -la\n```"));
    auto* block = view->findChild<TranscriptBlock*>();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->block().kind, Kind::code);
    auto* copy = block->findChild<PlainButton*>(QStringLiteral("copyCode"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Code kopieren"));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(clipboardText(), QStringLiteral("```sh\nls -la\n```"));
    EXPECT_EQ(model->notice(), QStringLiteral("Kopiert"));
}

TEST_F(Transcript, EveryBlockCopiesItsTextFromItsMenu)
{
    draw(QStringLiteral("Worked for 3s\n\n› 1. Test\n  2. Option\n[quarnctl] incomplete: older output may be missing"));
    const QList<TranscriptBlock*> blocks = view->findChildren<TranscriptBlock*>();
    ASSERT_EQ(blocks.size(), 3);
    for (TranscriptBlock* block : blocks) {
        SCOPED_TRACE(block->block().text.toStdString());
        // The menu of the block and of every text in it.
        QList<QWidget*> targets { block };
        for (TextView* text : block->findChildren<TextView*>())
            targets << text;
        for (QWidget* target : targets) {
            QAction* copy = actionNamed(target, QStringLiteral("Kopieren"));
            ASSERT_NE(copy, nullptr);
            QGuiApplication::clipboard()->clear();
            model->notice = QString();
            copy->trigger();
            EXPECT_EQ(clipboardText(), block->block().text);
            EXPECT_EQ(model->notice(), QStringLiteral("Kopiert"));
        }
    }
}

TEST(TranscriptChoices, OptionsFromTheLinesOfAChoiceBlock)
{
    struct Case {
        const char* name;
        QString text;
        QList<TranscriptOption> options;
    };
    const QList<Case> cases {
        { "markedAndPlain", "› 1. Test\n2. Option", { { "1. Test", true }, { "2. Option", false } } },
        { "otherMarkers", "❯ 1) Ja\n>\t2. Nein", { { "1) Ja", true }, { "2. Nein", true } } },
        { "continuationJoined", "1. Erste\nFortsetzung\n2. Zweite",
            { { "1. Erste Fortsetzung", false }, { "2. Zweite", false } } },
        { "leadingLineIsItsOwnRow", "Wähle:\n1. A", { { "Wähle:", false }, { "1. A", false } } },
        { "runsOfWhiteSpaceDotted", "1. Name     Beschreibung", { { "1. Name   ·   Beschreibung", false } } },
        { "threeDigitsIsNoNumber", "1. A\n100. B", { { "1. A 100. B", false } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranscriptChoices::options(c.text), c.options);
    }
}

TEST_F(Transcript, TheHighlightedChoiceIsMarked)
{
    TranscriptChoices choices(QStringLiteral("› 1. Test\n2. Option"));
    choices.resize(400, 100);
    const QList<QWidget*> rows = choices.findChildren<QWidget*>(QStringLiteral("choice"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->property("selected").toBool());
    EXPECT_FALSE(rows[1]->property("selected").toBool());
    EXPECT_EQ(rows[0]->findChild<SymbolView*>()->symbol(), QStringLiteral("chevron.right.circle.fill"));
    EXPECT_EQ(rows[0]->findChild<SymbolView*>()->accessibleName(), QStringLiteral("Im Terminal ausgewählt"));
    EXPECT_EQ(rows[1]->findChild<SymbolView*>()->symbol(), QStringLiteral("circle"));
    EXPECT_EQ(rows[1]->findChild<SymbolView*>()->accessibleName(), QStringLiteral("Option"));
    EXPECT_EQ(rows[0]->findChild<TextView*>()->text(), QStringLiteral("1. Test"));
    EXPECT_EQ(rows[0]->findChild<TextView*>()->document()->defaultFont().weight(), QFont::DemiBold);
    EXPECT_EQ(rows[1]->findChild<TextView*>()->document()->defaultFont().weight(), QFont::Normal);
    // Rows show; they are no buttons.
    EXPECT_TRUE(choices.findChildren<QAbstractButton*>().isEmpty());
}

} // namespace
