#include "Screens.h"
#include "ViewsFixture.h"

#include "panel/views/SearchBox.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

// Typing writes the query, resets the selection, mirrors the query into the dock
// and starts a search.
TEST_F(ViewTest, TypingWritesTheQuery)
{
    m().selected = 3;
    const QUuid before = m().searchID;
    serviceCalls.listen();
    QTest::keyClicks(v().searchBox(), QStringLiteral("a"));
    const QStringList calls = serviceCalls.take();
    EXPECT_EQ(m().query(), QStringLiteral("a"));
    EXPECT_EQ(m().selected(), 0);
    EXPECT_TRUE(calls.contains(QStringLiteral("ShelfController.updateQuery")));
    EXPECT_NE(m().searchID, before);
    // The start-page block goes once the query is not empty.
    settle();
    EXPECT_TRUE(v().home()->isHidden());
    EXPECT_TRUE(v().list()->isVisible());
}

// The model's query reaches the field at the next redraw, and that write does not
// come back through the handler (which would reset the selection).
TEST_F(ViewTest, ModelQueryReachesTheField)
{
    m().query = QStringLiteral("notiz");
    m().selected = 2;
    settle();
    EXPECT_EQ(v().searchBox()->text(), QStringLiteral("notiz"));
    EXPECT_EQ(m().selected(), 2);
    m().reset(QString(), true, std::nullopt);
    settle();
    EXPECT_EQ(v().searchBox()->text(), QString());
}

TEST_F(ViewTest, PlaceholderFollowsTheRoute)
{
    struct Case {
        QString route;
        QString placeholder;
    };
    const Case cases[] = {
        { QStringLiteral("Schnellaktionen"), QStringLiteral("Aktionen durchsuchen …") },
        { QStringLiteral("apps"), QStringLiteral("Filtern …") },
        { QString(), QStringLiteral("Suchen, /Befehl, @Agent oder ?Frage") },
    };
    EXPECT_EQ(v().searchBox()->hint(), QStringLiteral("Suchen, /Befehl, @Agent oder ?Frage"));
    for (const Case& c : cases) {
        if (c.route.isEmpty())
            m().reset(QString(), true, std::nullopt);
        else
            m().go(c.route);
        settle();
        EXPECT_EQ(m().route(), c.route);
        EXPECT_EQ(v().searchBox()->hint(), c.placeholder) << c.route.toStdString();
        // What a screen reader reads for the empty field.
        EXPECT_EQ(v().searchBox()->accessibleDescription(), c.placeholder) << c.route.toStdString();
    }
}

// The field draws its hint itself, where and as QLineEdit draws a placeholder (the
// panel looks as it did): the same pixels at both scales, cut to a narrow field,
// hidden by text and by a composition under way.
TEST_F(ViewTest, TheHintLooksAsAPlaceholder)
{
    struct Case {
        int width;
        qreal scale;
        QString text;
        QString preedit;
    };
    const Case cases[] = {
        { 439, 1, {}, {} },
        { 439, 2, {}, {} },
        { 130, 1, {}, {} }, // the hint cut at its end
        { 130, 2, {}, {} },
        { 439, 2, QStringLiteral("notiz"), {} },
        { 439, 1, {}, QStringLiteral("ä") },
    };
    for (const Case& c : cases) {
        const QString name = QStringLiteral("%1 px at %2, text \"%3\", composing \"%4\"")
                                 .arg(c.width)
                                 .arg(c.scale)
                                 .arg(c.text, c.preedit);
        SearchBox field(m());
        QLineEdit plain;
        plain.setFrame(false);
        plain.setFont(field.font());
        plain.setPalette(field.palette());
        plain.setStyleSheet(field.styleSheet());
        plain.setPlaceholderText(field.hint());
        const auto draw = [&](QLineEdit& edit) {
            edit.resize(c.width, 24);
            edit.setText(c.text);
            if (!c.preedit.isEmpty()) {
                QInputMethodEvent composing(c.preedit, {});
                QCoreApplication::sendEvent(&edit, &composing);
            }
            QImage image(QSize(c.width, 24) * c.scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.scale);
            image.fill(Qt::transparent);
            edit.render(&image);
            return image;
        };
        const QImage mine = draw(field);
        const QImage theirs = draw(plain);
        EXPECT_EQ(largestDifference(mine, theirs), 0) << name.toStdString();
        if (c.width == 439 && c.scale == 2 && c.text.isEmpty()) {
            EXPECT_TRUE(
                mine.save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/ViewTest.TheHintLooksAsAPlaceholder.png")));
        }
        // Something was drawn: the hint, the text or the composition.
        QImage blank(mine.size(), mine.format());
        blank.setDevicePixelRatio(c.scale);
        blank.fill(Qt::transparent);
        EXPECT_GT(largestDifference(mine, blank), 20) << name.toStdString();
    }
}

// The dock's field and the pinned bar's field share the handler: typing there
// changes the same query, and the panel's field shows it at its next redraw.
TEST_F(ViewTest, SharedHandlerDrivesTheSameQuery)
{
    QLineEdit dockField;
    SearchBox::Handler handler(m());
    handler.attach(&dockField);
    QTest::keyClicks(&dockField, QStringLiteral("wm"));
    EXPECT_EQ(m().query(), QStringLiteral("wm"));
    settle();
    EXPECT_EQ(v().searchBox()->text(), QStringLiteral("wm"));

    // A notification whose object is not a text field changes nothing.
    QObject other;
    handler.controlTextDidChange(&other);
    EXPECT_EQ(m().query(), QStringLiteral("wm"));
}

TEST_F(ViewTest, LongQueryStaysOnOneLine)
{
    m().query = QString(300, QLatin1Char('x'));
    settle();
    EXPECT_EQ(v().searchBox()->height(), 24);
    EXPECT_EQ(v().searchBox()->text().size(), 300);
    // Not being edited, it is cut at its end; the query itself stays whole.
    v().searchBox()->clearFocus();
    const QString shown = v().searchBox()->shownText();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    EXPECT_LT(shown.size(), 300);
    EXPECT_EQ(m().query().size(), 300);
}

// A click into the list, on a row or beside the rows, leaves the keyboard in the
// search field: the letters typed next still reach the query.
TEST_F(ViewTest, ClickingTheListKeepsTheTypingInTheField)
{
    QTest::keyClicks(v().searchBox(), QStringLiteral("zz"));
    settle();
    v().searchField()->setFocus(Qt::OtherFocusReason);
    ResultList* list = v().list();
    ASSERT_TRUE(list->isVisible());
    const QPoint beside(list->viewport()->width() / 2, list->viewport()->height() - 5);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, beside);
    EXPECT_EQ(v().focusWidget(), v().searchField());
}
