/*
 * Checks how inline Markdown becomes styled runs and how a conversation is shown in a scrolling
 * feed. The first tests call the parser directly and compare the runs it returns, or its refusal.
 * The feed tests change a Conversation in place, hand it over through show(), and then ask the
 * entries, the scroll bar, the clipboard and the simulated workspace what came of it. Long answers
 * are cut into pieces that are laid out where they are in view, so several tests count laid-out
 * pieces and compare positions on screen.
 */
#include "PageFixture.h"
#include "platform/sim/SimWorkspace.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// Readable runs in failure messages (found by argument lookup, so not in the
// anonymous namespace).
void PrintTo(const InlineSpan& run, std::ostream* out)
{
    *out << '{' << '"' << run.text.toStdString() << '"' << (run.strong ? " strong" : "")
         << (run.emphasis ? " emphasis" : "") << (run.code ? " code" : "") << (run.strike ? " strike" : "");
    // Printed when set, so that two runs which differ in the link alone can be told apart in a
    // failure message.
    if (!run.link.isEmpty())
        *out << " link=" << run.link.toStdString();
    *out << '}';
}

namespace {

// Builds one expected run. Styles are given by name and add up: { "strong", "emphasis" } sets two
// flags and leaves code and strike false. A name that matches none of the four sets nothing.
InlineSpan span(const QString& text, std::initializer_list<const char*> styles = {}, const QString& link = {})
{
    InlineSpan run;
    run.text = text;
    for (const char* style : styles) {
        // As a QByteArray the name is compared by its letters; on the bare pointers == would
        // compare addresses.
        const QByteArray name(style);
        run.strong |= name == "strong";
        run.emphasis |= name == "emphasis";
        run.code |= name == "code";
        run.strike |= name == "strike";
    }
    run.link = link;
    return run;
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold just letters, digits or underscores.
struct MarkdownCase {
    const char* name;
    QString text;
    StyledText runs;
};

class InlineMarkdownCases : public ::testing::TestWithParam<MarkdownCase> { };

TEST_P(InlineMarkdownCases, Parse)
{
    const std::optional<StyledText> runs = InlineMarkdown::parse(GetParam().text);
    // Ends the test on a refusal, because the next line reads the optional's value.
    ASSERT_TRUE(runs.has_value());
    EXPECT_EQ(*runs, GetParam().runs);
}

// Neighbouring text of equal style is expected as one run: the escapes case gives a single span
// although four backslashes drop out of it. A marker without a partner stays in the text as typed.
// A destination may hold a balanced pair of parentheses, so in the links case it ends at the
// second closing one, and a title after the destination is dropped.
INSTANTIATE_TEST_SUITE_P(Markdown, InlineMarkdownCases,
    ::testing::Values(MarkdownCase { "emphasisStrongAndCode", QStringLiteral("ein *x*, **y** und `z`"),
                          { span("ein "), span("x", { "emphasis" }), span(", "), span("y", { "strong" }), span(" und "),
                              span("z", { "code" }) } },
        MarkdownCase { "blockMarkersStayText", QStringLiteral("# Titel\n- eins\n1. zwei\n> Zitat"),
            { span("# Titel\n- eins\n1. zwei\n> Zitat") } },
        MarkdownCase { "whiteSpaceKept", QStringLiteral("a  \n\n\tb   c"), { span("a  \n\n\tb   c") } },
        MarkdownCase { "tripleNests", QStringLiteral("***x***"), { span("x", { "strong", "emphasis" }) } },
        MarkdownCase { "unclosedStaysText", QStringLiteral("2 * 3 = 6, *offen"), { span("2 * 3 = 6, *offen") } },
        MarkdownCase { "markerInsideCodeClosesNothing", QStringLiteral("*a `*` b*"),
            { span("a ", { "emphasis" }), span("*", { "emphasis", "code" }), span(" b", { "emphasis" }) } },
        MarkdownCase { "intrawordUnderscoreIsText", QStringLiteral("snake_case_name und _kursiv_"),
            { span("snake_case_name und "), span("kursiv", { "emphasis" }) } },
        MarkdownCase { "escapes", QStringLiteral("\\*kein\\* \\`Code\\`"), { span("*kein* `Code`") } },
        MarkdownCase { "strike", QStringLiteral("~~weg~~ ~eins~"), { span("weg", { "strike" }), span(" ~eins~") } },
        MarkdownCase { "links", QStringLiteral("[Doku](https://example.org/a_(b)) <mailto:a@b.de>"),
            { span("Doku", {}, "https://example.org/a_(b)"), span(" "), span("mailto:a@b.de", {}, "mailto:a@b.de") } },
        MarkdownCase { "styledLinkText", QStringLiteral("[**fett**](https://x.de \"Titel\")"),
            { span("fett", { "strong" }, "https://x.de") } },
        MarkdownCase { "bracketsWithoutDestination", QStringLiteral("[nur] Klammern (und) so"),
            { span("[nur] Klammern (und) so") } },
        MarkdownCase { "longerCodeFence", QStringLiteral("``a ` b``"), { span("a ` b", { "code" }) } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InlineMarkdown, RefusesWhatItCannotRead)
{
    // A lone surrogate is no text; nesting beyond any reader's patience neither.
    EXPECT_FALSE(InlineMarkdown::parse(QString(QChar(0xD800)) + QStringLiteral("*x*")));
    // Forty brackets open and forty destinations close them from the inside out. The text is
    // balanced, so it is the depth that has to be refused.
    QString deep;
    for (int i = 0; i < 40; ++i)
        deep += QStringLiteral("[");
    deep += QStringLiteral("x");
    for (int i = 0; i < 40; ++i)
        deep += QStringLiteral("](https://a.de)");
    EXPECT_FALSE(InlineMarkdown::parse(deep));
}

TEST(InlineMarkdown, ManyOpenersStayCheap)
{
    // Every opener looks for a closer; none is there. Answered at once, not after
    // one scan per opener.
    QString text = QStringLiteral("`");
    // Each round adds 13 characters with four openers, which makes 32000 openers in 104001
    // characters, behind a backtick that finds no partner either. One scan to the end per opener
    // would read the text thousands of times over.
    for (int i = 0; i < 8000; ++i)
        text += QStringLiteral("*a [b _c ~~d ");
    const auto runs = InlineMarkdown::parse(text);
    ASSERT_TRUE(runs);
    // Openers without a closer are text, so the runs put together must give back the input to the
    // last character.
    EXPECT_EQ(InlineMarkdown::text(*runs), text);
}

TEST(InlineMarkdown, OnlyWebAndMailLinksAreClickable)
{
    struct Case {
        const char* link;
        bool clickable;
    };
    for (const Case& c : { Case { "https://example.org/x", true }, Case { "HTTP://example.org", true },
             Case { "mailto:ich@example.org", true }, Case { "javascript:alert(1)", false },
             Case { "file:///etc/passwd", false }, Case { "delvane://run", false }, Case { "/etc/passwd", false },
             Case { "https://", false }, Case { "mailto:", false }, Case { "", false } }) {
        EXPECT_EQ(InlineMarkdown::clickable(QString::fromUtf8(c.link)), c.clickable) << c.link;
    }
}

// The feed of one conversation in a scroll view of the page's size.
class Feed : public AgentViewTest {
protected:
    // The fixed size decides where lines wrap and how far the feed scrolls, and the tests rely on
    // 300 pixels being too low for their longer conversations. As a member of the derived class
    // the feed is destroyed before anything the base fixture owns.
    Feed()
    {
        feed = std::make_unique<ConversationFeed>(*model);
        feed->resize(628, 300);
        feed->show();
        drainEvents();
    }

    // Hands over the conversation as it now stands and runs the pending events, so that layout and
    // scrolling have settled when the caller looks. A change to the conversation is not expected
    // in the feed before this call.
    void show(const Conversation& conversation, bool raw = false)
    {
        feed->apply(conversation, raw);
        drainEvents();
    }
    // The index counts prompts and answers alike: after one question the answer is entry 1. For an
    // entry of another kind the result is null.
    AnswerEntry* answer(int i) { return qobject_cast<AnswerEntry*>(feed->entries().at(i)); }

    std::unique_ptr<ConversationFeed> feed;
};

TEST_F(Feed, RenderStylesAnswersUpToTheLimit)
{
    // Filled with two-byte letters so that bytes, not characters, decide.
    auto answerOf = [](qsizetype bytes) {
        // The head is 9 bytes long and each filling letter takes 2. For 24000 bytes that makes
        // 11995 letters and 23999 bytes, so the full stop below supplies the last one; for 24001
        // bytes 11996 letters fit exactly and none is added.
        const QString head = QStringLiteral("**fett** ");
        QString text = head + QString((bytes - head.toUtf8().size()) / 2, QChar(0xE4));
        if (text.toUtf8().size() < bytes)
            text += QLatin1Char('.');
        return Line { QUuid::createUuid(), false, text };
    };
    const Line atLimit = answerOf(24000);
    // Makes sure the built text really sits on the limit; otherwise the checks that follow would
    // say nothing about the boundary.
    ASSERT_EQ(atLimit.text.toUtf8().size(), 24000);
    const StyledText styled = ConversationView::render(atLimit);
    ASSERT_FALSE(styled.isEmpty());
    EXPECT_EQ(styled.first(), span("fett", { "strong" }));

    // One byte more and the whole answer is shown plain, asterisks included, instead of being
    // styled up to the limit.
    const Line over = answerOf(24001);
    ASSERT_EQ(over.text.toUtf8().size(), 24001);
    EXPECT_EQ(ConversationView::render(over), InlineMarkdown::plain(over.text));

    // The user's own line, an answer not begun and one the parser refuses.
    EXPECT_EQ(ConversationView::render(Line { QUuid::createUuid(), true, QStringLiteral("*meins*") }),
        InlineMarkdown::plain(QStringLiteral("*meins*")));
    // An answer without text yet is rendered as an ellipsis, which the streaming test below relies
    // on as well.
    EXPECT_EQ(ConversationView::render(Line { QUuid::createUuid(), false, QString() }),
        InlineMarkdown::plain(QStringLiteral("…")));
    // A low surrogate without its high half makes the parser refuse. The line is then shown as it
    // came, not left out.
    const QString broken = QString(QChar(0xDC00)) + QStringLiteral("**x**");
    EXPECT_EQ(ConversationView::render(Line { QUuid::createUuid(), false, broken }), InlineMarkdown::plain(broken));
}

TEST_F(Feed, AnAnswersLinksAreFollowedOnlyToTheWebAndMail)
{
    const Conversation& conversation = cliConversation(codexProfile(),
        { QStringLiteral("> Links?"),
            QStringLiteral("[böse](javascript:alert(1)) [lokal](file:///etc/passwd) [gut](https://example.org/doc) "
                           "[post](mailto:ich@example.org)") });
    show(conversation);
    ASSERT_EQ(feed->entries().size(), 2);
    TextView* body = answer(1)->body();
    // A refused link keeps its label in the text and loses just its destination.
    EXPECT_EQ(body->text(), QStringLiteral("böse lokal gut post"));

    // Clicks into the given word and returns the anchor found at that point. Both call lists are
    // emptied first, so that the checks after each call see the effects of this one click.
    auto clickOn = [&](const QString& word) {
        QTextCursor cursor = body->document()->find(word);
        EXPECT_FALSE(cursor.isNull()) << word.toStdString();
        // One character into the word: the cursor's rectangle then lies between two of its
        // letters, not on the edge where the anchor begins.
        cursor.setPosition(cursor.selectionStart() + 1);
        const QPoint at = body->cursorRect(cursor).center();
        simWorkspace().clearCalls();
        shell.calls.clear();
        QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, at);
        drainEvents();
        return body->anchorAt(at);
    };
    // A refused link must leave no anchor behind at all, and the click must not reach the
    // workspace.
    EXPECT_EQ(clickOn(QStringLiteral("böse")), QString());
    EXPECT_EQ(simWorkspace().calls(), QStringList {});
    EXPECT_EQ(clickOn(QStringLiteral("lokal")), QString());
    EXPECT_EQ(simWorkspace().calls(), QStringList {});
    EXPECT_EQ(clickOn(QStringLiteral("gut")), QStringLiteral("https://example.org/doc"));
    EXPECT_EQ(simWorkspace().calls(), QStringList { QStringLiteral("openURL https://example.org/doc") });
    // Following a link also hides the shell, once per click.
    EXPECT_EQ(shell.calls, QStringList { QStringLiteral("hide") });
    EXPECT_EQ(clickOn(QStringLiteral("post")), QStringLiteral("mailto:ich@example.org"));
    EXPECT_EQ(simWorkspace().calls(), QStringList { QStringLiteral("openURL mailto:ich@example.org") });
}

TEST_F(Feed, CopyingAnAnswerCopiesItsMarkdown)
{
    const Conversation& conversation
        = cliConversation(codexProfile(), { QStringLiteral("> Frage"), QStringLiteral("Das ist **fett** & `code`") });
    show(conversation);
    TextView* body = answer(1)->body();
    EXPECT_EQ(body->text(), QStringLiteral("Das ist fett & code"));
    // The view shows the text without its markers, so a copy taken from the view would lose them.
    // The action has to take the answer's source instead.
    QAction* copy = actionNamed(body, QStringLiteral("Kopieren"));
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    EXPECT_EQ(clipboardText(), QStringLiteral("Das ist **fett** & `code`"));
    EXPECT_EQ(model->notice(), QStringLiteral("Kopiert"));
}

TEST_F(Feed, TheEmptyStateGoesWithTheFirstLine)
{
    // Held as a non-const reference: the line appended below goes into the same conversation, and
    // the feed is expected to notice the difference at the next show().
    Conversation& conversation = cliConversation(codexProfile());
    show(conversation);
    ASSERT_NE(feed->emptyState(), nullptr);
    EXPECT_TRUE(feed->emptyState()->isVisible());
    conversation.lines.append(Line { QUuid::createUuid(), true, QStringLiteral("Hallo") });
    show(conversation);
    // The empty state is gone altogether, not merely hidden, and the user's line stands there as a
    // ChatPrompt.
    EXPECT_EQ(feed->emptyState(), nullptr);
    ASSERT_EQ(feed->entries().size(), 1);
    EXPECT_NE(qobject_cast<ChatPrompt*>(feed->entries().first()), nullptr);
}

TEST_F(Feed, AStreamedAnswerStaysInViewAtTheEnd)
{
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("> Frage %1").arg(i) << QStringLiteral("Antwort %1 mit *etwas* Text").arg(i);
    Conversation& conversation = cliConversation(codexProfile(), lines);
    // An answer that has not begun: a line that is not the user's, with no text.
    conversation.lines.append(Line { QUuid::createUuid(), false, QString() });
    show(conversation);
    ASSERT_GT(feed->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(feed->atEnd());
    // Twelve pairs make 24 lines, so the streaming answer is entry 24. The pointer is used again
    // after all five pieces, so show() has to update this entry in place; replacing it would leave
    // the pointer dangling.
    AnswerEntry* streaming = answer(int(conversation.lines.size()) - 1);
    EXPECT_EQ(streaming->body()->text(), QStringLiteral("…"));

    // The user looks further up; the next piece brings the end back.
    feed->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_FALSE(feed->atEnd());
    QString text;
    for (int piece = 0; piece < 5; ++piece) {
        text += QStringLiteral("Ein Stück mehr, das die Zeile wachsen lässt. ");
        // Each piece hands over the whole text so far, not just what was added.
        conversation.lines.last().text = text;
        show(conversation);
        EXPECT_TRUE(feed->atEnd()) << piece;
    }
    EXPECT_EQ(streaming->body()->text(), text);
    saveScreenshot(*feed);

    // Another conversation opens at its own bottom.
    Conversation& other = cliConversation(claudeProfile(), lines);
    show(other);
    EXPECT_TRUE(feed->atEnd());
    EXPECT_NE(feed->entries().first(), nullptr);
}

TEST_F(Feed, NoEmptyRoomOpensBelowAGrowingAnswer)
{
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("> Frage %1").arg(i) << QStringLiteral("Antwort %1 mit *etwas* Text").arg(i);
    Conversation& conversation = cliConversation(codexProfile(), lines);
    conversation.lines.append(Line { QUuid::createUuid(), false, QString() });
    show(conversation);
    QString text;
    for (int piece = 0; piece < 5; ++piece) {
        text += QStringLiteral("Ein Stück mehr, das die Zeile wachsen lässt. ");
        conversation.lines.last().text = text;
        show(conversation);
        // The end follows the last entry at the feed's spacing, however tall the
        // entries said they were before they were first laid out.
        const QWidget* last = feed->entries().last();
        // The room between the last entry's lower edge and the end anchor. With the entry at 700
        // and 80 high, an anchor at 790 gives a gap of 10. Were the entry placed by too tall an
        // estimate, the anchor would stay too low and the gap would exceed the bound.
        const int gap = feed->endAnchor()->y() - (last->y() + last->height());
        EXPECT_LE(gap, 13) << piece;
        EXPECT_TRUE(feed->atEnd()) << piece;
    }
}

TEST_F(Feed, ALongAnswerIsLaidOutOnlyWhereItIsInView)
{
    // The number is padded to six digits, so each line has 60 characters and 5000 of them reach
    // the 300000. That is far above the limit for styling, so the answer is shown plain.
    QString text;
    for (int i = 0; text.size() < 300000; ++i)
        text += QStringLiteral("Zeile %1 einer langen Antwort, die so bald nicht endet.\n").arg(i, 6, 10, QChar('0'));
    Conversation& conversation = cliConversation(codexProfile(), { QStringLiteral("> Frage"), text });
    show(conversation);
    AnswerEntry* entry = answer(1);
    // Bound by reference, because both lambdas go through the list again after the answer has
    // grown.
    const QList<TextView*>& pieces = entry->pieces();
    ASSERT_GT(pieces.size(), 20);
    // The line break at a cut belongs to neither piece, so joining with one restores it: "a\nb\nc"
    // cut into "a\nb" and "c" comes back whole. text() has to answer for pieces that are not laid
    // out as well.
    auto joined = [&] {
        QStringList texts;
        for (TextView* piece : pieces)
            texts << piece->text();
        return texts.join('\n');
    };
    auto written = [&] {
        int count = 0;
        for (TextView* piece : pieces)
            count += piece->written() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(joined(), text) << "the pieces are the answer, cut at line ends";
    EXPECT_TRUE(feed->atEnd());
    EXPECT_TRUE(pieces.last()->written()) << "the end is in view";
    // A view of 300 pixels needs few pieces. A larger count would mean that pieces out of view
    // were laid out too.
    EXPECT_LE(written(), 3);

    // At the top the first piece is laid out; the middle still is not.
    feed->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    drainEvents();
    EXPECT_TRUE(pieces.first()->written());
    EXPECT_FALSE(pieces[pieces.size() / 2]->written());

    // Streaming on at the end lays out only the end.
    feed->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    for (int piece = 0; piece < 10; ++piece) {
        // Ten rounds of 70 lines. The numbers run from 0 to 69, then from 100 to 169 and so on, so
        // no line repeats and a piece lost or doubled shows in joined().
        for (int i = 0; i < 70; ++i)
            text += QStringLiteral("Noch eine Zeile, die der Strom nachliefert: %1.\n").arg(piece * 100 + i);
        conversation.lines.last().text = text;
        show(conversation);
    }
    EXPECT_TRUE(feed->atEnd());
    EXPECT_EQ(joined(), text);
    EXPECT_TRUE(pieces.last()->written());
    EXPECT_FALSE(pieces[pieces.size() / 2]->written());
    // Wider than the bound of 3 above, because pieces laid out earlier, at the top and at former
    // ends of the answer, may still count.
    EXPECT_LE(written(), 8);
    saveScreenshot(*feed);
}

// The written views of a long answer's pieces (the others are not laid out).
int writtenPieces(AnswerEntry& entry)
{
    // An answer without a long text counts as 0.
    int count = 0;
    if (entry.longText())
        for (TextView* view : entry.longText()->findChildren<TextView*>())
            count += view->written() ? 1 : 0;
    return count;
}

TEST_F(Feed, ScrollingToTheEndOfALongConversationDrawsItsLastLines)
{
    QStringList lines;
    // The loop variable hides the fixture's answer() in here; after the loop the name means the
    // method again.
    for (int answer = 0; answer < 3; ++answer) {
        QString text;
        for (int i = 0; text.size() < 120000; ++i)
            text += QStringLiteral("Antwort %1, Zeile %2: etwas Text, der die Zeile füllt.\n").arg(answer).arg(i);
        lines << QStringLiteral("> Frage %1").arg(answer) << text;
    }
    // The text before it ends with a line break, so this sentence becomes a line, and a text
    // block, of its own.
    lines.last() += QStringLiteral("Das ist die letzte Zeile.");
    Conversation& conversation = cliConversation(codexProfile(), lines);
    show(conversation);
    // A conversation opens at its end. Going to the top first means that the end is reached by
    // scrolling, past pieces that were not laid out before.
    feed->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    drainEvents();
    ASSERT_FALSE(feed->atEnd());
    feed->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    drainEvents();
    EXPECT_TRUE(feed->atEnd());

    // Three pairs of question and answer make six entries, so the last answer is entry 5.
    AnswerEntry* last = answer(5);
    ASSERT_NE(last->longText(), nullptr);
    TextView* end = last->longText()->view(last->longText()->count() - 1);
    ASSERT_TRUE(end->written());
    ASSERT_TRUE(end->isVisible());
    const QTextBlock block = end->document()->lastBlock();
    EXPECT_EQ(block.text(), QStringLiteral("Das ist die letzte Zeile."));
    // The rectangle is in the document's coordinates, which are those of the piece's viewport as
    // long as the piece itself is not scrolled. From there it is mapped into the feed's viewport,
    // where the picture is taken.
    const QRectF inText = end->document()->documentLayout()->blockBoundingRect(block);
    const QRect shown(end->viewport()->mapTo(feed->viewport(), inText.topLeft().toPoint()), inText.size().toSize());
    EXPECT_TRUE(feed->viewport()->rect().contains(shown)) << "the last line lies in view";

    // Drawn: the line's place holds more than one colour.
    const QImage picture = feed->viewport()->grab().toImage();
    // An empty place would give a single colour, while drawn letters add their own and the shades
    // at their edges. The scan stops about 200 pixels from the left, which is enough to meet
    // letters.
    QSet<QRgb> colours;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= std::min(shown.right(), shown.left() + 200); ++x)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
    EXPECT_LE(writtenPieces(*last), 3);
    saveScreenshot(*feed);
}

// Long enough to be cut into pieces, short enough to be read as Markdown: a link
// in a later piece is followed, and any piece's "Kopieren" copies the whole answer.
TEST_F(Feed, APieceOfALongAnswerKeepsItsLinksAndCopiesTheWholeAnswer)
{
    QString text;
    for (int i = 0; text.size() < 20000; ++i)
        text += QStringLiteral("Zeile %1 mit *etwas* Text.\n").arg(i);
    text += QStringLiteral("Siehe [Doku](https://example.org/doc).");
    // Above this size the answer would be shown plain and there would be no link to click.
    ASSERT_LT(text.toUtf8().size(), 24000);
    const Conversation& conversation = cliConversation(codexProfile(), { QStringLiteral("> Frage"), text });
    show(conversation);
    AnswerEntry* entry = answer(1);
    ASSERT_NE(entry->longText(), nullptr);
    ASSERT_GT(entry->longText()->count(), 1);
    TextView* last = entry->longText()->view(entry->longText()->count() - 1);
    ASSERT_TRUE(last->written());
    ASSERT_TRUE(last->isVisible());

    QTextCursor cursor = last->document()->find(QStringLiteral("Doku"));
    ASSERT_FALSE(cursor.isNull());
    cursor.setPosition(cursor.selectionStart() + 1);
    const QPoint at = last->cursorRect(cursor).center();
    simWorkspace().clearCalls();
    QTest::mouseClick(last->viewport(), Qt::LeftButton, {}, at);
    drainEvents();
    EXPECT_EQ(simWorkspace().calls(), QStringList { QStringLiteral("openURL https://example.org/doc") });

    QAction* copy = actionNamed(last, QStringLiteral("Kopieren"));
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    // The copy is the Markdown source of the whole answer, although the action belongs to the view
    // of its last piece.
    EXPECT_EQ(clipboardText(), text);
}

TEST_F(Feed, TheViewStaysPutWhenAPieceAboveItIsLaidOut)
{
    // Lines of wide letters wrap sooner than a guess from the average letter: a
    // piece takes more room once it is laid out than it was given before.
    QString text;
    for (int i = 0; text.size() < 200000; ++i)
        text += QStringLiteral("%1 ").arg(i) + QStringLiteral("WWWWWW MMMMM ").repeated(1 + i % 9) + QLatin1Char('\n');
    Conversation& conversation = cliConversation(codexProfile(), { QStringLiteral("> Frage"), text });
    show(conversation);
    QScrollBar* bar = feed->verticalScrollBar();
    // Up into the middle of the answer, a page at a time, as the reader goes.
    for (int page = 0; page < 40; ++page) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        drainEvents();
    }
    AnswerEntry* entry = answer(1);
    // Far enough from the top that there are still pieces above the view to be laid out.
    ASSERT_GT(bar->value(), 2 * feed->viewport()->height());

    // The piece in view at the top edge, and where it is.
    QWidget* viewport = feed->viewport();
    // The view that covers the upper edge: it starts at or above 0 and ends below it. One at -120
    // with a height of 400 ends at 280 and is taken; one that ends exactly at 0 is not.
    TextView* tracked = nullptr;
    for (TextView* view : entry->longText()->findChildren<TextView*>())
        if (view->isVisible() && view->mapTo(viewport, QPoint(0, 0)).y() <= 0
            && view->mapTo(viewport, QPoint(0, view->height())).y() > 0)
            tracked = view;
    ASSERT_NE(tracked, nullptr);
    const int from = tracked->mapTo(viewport, QPoint(0, 0)).y();
    const int laidOut = writtenPieces(*entry);

    // A line at a time upwards, until a piece above the view is laid out: the text
    // in view moves by what the reader scrolled, and by nothing else.
    int scrolled = 0;
    // Ends with the step that lays out a further piece, after that step's position has been
    // checked. The upper limit keeps the loop finite.
    for (int step = 0; step < 2000 && writtenPieces(*entry) == laidOut; ++step) {
        const int before = bar->value();
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        drainEvents();
        // Scrolling up moves the text down, so the steps add to the position: from -120, three
        // steps of 20 lead to -60. The bar's own value is no measure here, as it also has to make
        // up for a piece above that grew.
        scrolled += bar->singleStep();
        ASSERT_NE(bar->value(), before);
        ASSERT_EQ(tracked->mapTo(viewport, QPoint(0, 0)).y(), from + scrolled) << step;
    }
    // Without a newly laid-out piece the loop would have shown nothing but plain scrolling.
    EXPECT_GT(writtenPieces(*entry), laidOut) << "a piece above the view was laid out";
    saveScreenshot(*feed);
}

TEST_F(Feed, ATerminalConversationShowsOnlyItsTranscript)
{
    Chat session;
    session.address = QStringLiteral("w1");
    session.agent = QStringLiteral("codex");
    session.cwd = QStringLiteral("/demo");
    pages().attach(session);
    Conversation& conversation = *pages().current();
    // One answer between two lines of the user. The transcript is expected to list the user's two
    // and to leave the answer out.
    conversation.lines = { Line { QUuid::createUuid(), true, QStringLiteral("eins") },
        Line { QUuid::createUuid(), false, QStringLiteral("Gesendet") },
        Line { QUuid::createUuid(), true, QStringLiteral("zwei") } };
    show(conversation);
    EXPECT_EQ(feed->emptyState(), nullptr);
    EXPECT_TRUE(feed->entries().isEmpty());
    ASSERT_NE(feed->transcript(), nullptr);
    EXPECT_EQ(feed->transcript()->fields().sent, (QStringList { QStringLiteral("eins"), QStringLiteral("zwei") }));
    EXPECT_EQ(feed->transcript()->fields().title, conversation.title);

    // New terminal text and the raw switch both bring the end into view.
    QString terminal;
    for (int i = 0; i < 40; ++i)
        terminal += QStringLiteral("Zeile %1 der Ausgabe\n").arg(i);
    conversation.terminal = terminal;
    // Moved to the top first, so that being at the end afterwards can come from show() alone.
    feed->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    show(conversation);
    EXPECT_TRUE(feed->atEnd());
    feed->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    // The terminal text is the same as before; the raw switch alone has to bring the end back.
    show(conversation, true);
    EXPECT_TRUE(feed->transcript()->fields().raw);
    EXPECT_TRUE(feed->atEnd());
}

} // namespace
