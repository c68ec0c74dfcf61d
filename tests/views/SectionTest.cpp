#include "ViewsFixture.h"

#include "panel/views/EmbeddedViews.h"
#include "tiling/TilingSession.h"
#include "tools/QuickTools.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Feature views provided for the test, counting how often each is built.
struct Provided {
    explicit Provided(const QStringList& names)
    {
        for (const QString& name : names)
            replaced_.append(
                { name, EmbeddedViews::provide(name, [this, name](Model&, const QString& identity, QWidget* parent) {
                     built << name + QStringLiteral(":") + identity;
                     return new QWidget(parent);
                 }) });
    }
    ~Provided()
    {
        for (const auto& [name, factory] : replaced_)
            EmbeddedViews::provide(name, factory);
    }
    QStringList built;
    QList<std::pair<QString, EmbeddedViews::Factory>> replaced_;
};

} // namespace

TEST_F(ViewTest, StartPageBlockStandsAboveTheList)
{
    ASSERT_TRUE(v().home()->isVisible());
    ASSERT_TRUE(v().list()->isVisible());
    EXPECT_LT(v().home()->geometry().top(), v().list()->geometry().top());
    m().query = QStringLiteral("a");
    settle();
    EXPECT_FALSE(v().home()->isVisible());
    EXPECT_TRUE(v().list()->isVisible());
}

TEST_F(ViewTest, MissingSlackRoomOffersToReconnect)
{
    ViewRegistry::on(QStringLiteral("slack"));
    m().reset(QStringLiteral("slackRoom"), true, std::nullopt);
    m().pageParam = QStringLiteral("C404");
    m().announce();
    settle();
    auto* button = v().findChild<PlainButton*>(QStringLiteral("reconnectButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Slack erneut verbinden"));
    EXPECT_EQ(v().embedded(QStringLiteral("SlackRoomView")), nullptr);
    EXPECT_FALSE(v().list()->isVisible());

    m().slack->inbox->rooms = { SlackRoom { QStringLiteral("C404"), QStringLiteral("allgemein") } };
    m().announce();
    settle();
    EXPECT_FALSE(button->isVisible());
    ASSERT_NE(v().embedded(QStringLiteral("SlackRoomView")), nullptr);
    EXPECT_EQ(v().embedded(QStringLiteral("SlackRoomView"))->property("identity").toString(), QStringLiteral("C404"));
}

TEST_F(ViewTest, TilingOverviewOnlyWhileTilingIsLive)
{
    Provided views({ QStringLiteral("TilingOverview") });
    m().reset(QStringLiteral("wm"), true, std::nullopt);
    m().activeTool = QStringLiteral("wm");
    m().pageParam = QStringLiteral("overview");
    m().features->tiling->live = true;
    m().announce();
    settle();
    EXPECT_NE(v().embedded(QStringLiteral("TilingOverview")), nullptr);
    EXPECT_FALSE(v().list()->isVisible());
    m().features->tiling->live = false;
    Q_EMIT m().features->tiling->changed();
    settle();
    EXPECT_EQ(v().embedded(QStringLiteral("TilingOverview")), nullptr);
    EXPECT_TRUE(v().list()->isVisible());
}

TEST_F(ViewTest, PluginSettingsStartAfreshForAnotherPlugin)
{
    Provided views({ QStringLiteral("PluginPreferences"), QStringLiteral("Preferences") });
    m().reset(QStringLiteral("pluginSettings"), true, std::nullopt);
    m().pageParam = QStringLiteral("eins");
    m().announce();
    settle();
    m().announce();
    settle();
    m().reset(QStringLiteral("pluginSettings"), true, std::nullopt);
    m().pageParam = QStringLiteral("zwei");
    m().announce();
    settle();
    EXPECT_EQ(views.built, (QStringList { "PluginPreferences:eins", "PluginPreferences:zwei" }));
    m().reset(QStringLiteral("settings"), true, std::nullopt);
    settle();
    EXPECT_EQ(v().embedded(QStringLiteral("PluginPreferences")), nullptr);
    EXPECT_NE(v().embedded(QStringLiteral("Preferences")), nullptr);
    EXPECT_FALSE(v().list()->isVisible());
}

TEST_F(ViewTest, ResultPageCopiesItsText)
{
    m().reset(QStringLiteral("Ergebnis"), true, std::nullopt);
    m().message = QStringLiteral("Zeile eins\nZeile zwei");
    settle();
    ASSERT_TRUE(v().resultPage()->isVisible());
    EXPECT_EQ(v().resultPage()->text()->toPlainText(), QStringLiteral("Zeile eins\nZeile zwei"));
    QTest::mouseClick(v().resultPage()->copy(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Zeile eins\nZeile zwei"));
    settle();
    EXPECT_EQ(v().bottomBar()->status()->text(), QStringLiteral("Kopiert"));
}

// The result page sets its lines five points further apart than the font alone
// would, also the lines a long paragraph wraps into.
TEST_F(ViewTest, ResultPageSpacesItsLines)
{
    m().reset(QStringLiteral("Ergebnis"), true, std::nullopt);
    m().message = QStringLiteral("Zeile eins\nZeile zwei\n") + QString(QStringLiteral("lang ")).repeated(60);
    settle();
    QTextEdit* text = v().resultPage()->text();
    QTextDocument* document = text->document();
    QTextDocument plain;
    plain.setDefaultFont(text->font());
    plain.setTextWidth(document->textWidth());
    plain.setPlainText(m().message());
    auto topOf = [](QTextDocument& doc, int block) {
        return doc.documentLayout()->blockBoundingRect(doc.findBlockByNumber(block)).top();
    };
    EXPECT_NEAR((topOf(*document, 1) - topOf(*document, 0)) - (topOf(plain, 1) - topOf(plain, 0)), 5, 0.5);
    const QTextLayout* wrapped = document->findBlockByNumber(2).layout();
    ASSERT_GE(wrapped->lineCount(), 2);
    const QTextLayout* natural = plain.findBlockByNumber(2).layout();
    EXPECT_NEAR(
        (wrapped->lineAt(1).y() - wrapped->lineAt(0).y()) - (natural->lineAt(1).y() - natural->lineAt(0).y()), 5, 0.5);
}

TEST_F(ViewTest, SlackButtonOpensTheUnreadFilter)
{
    ViewRegistry::on(QStringLiteral("slack"));
    m().slack->inbox->rooms = { SlackRoom { QStringLiteral("C1"), QStringLiteral("a") } };
    m().slack->inbox->states[QStringLiteral("C1")].unread = true;
    m().announce();
    settle();
    ASSERT_NE(v().topBar()->button(QStringLiteral("slack")), nullptr);
    QTest::mouseClick(v().topBar()->button(QStringLiteral("slack")), Qt::LeftButton);
    EXPECT_EQ(m().route(), QStringLiteral("slack"));
    EXPECT_EQ(m().filter(), QStringLiteral("Ungelesen"));
}

TEST_F(ViewTest, PanelKeepsItsSizeOnEveryPage)
{
    for (const QString& route : { QStringLiteral("Chat"), QStringLiteral("Eingabe"), QStringLiteral("settings"),
             QStringLiteral("slackSetup"), QStringLiteral("Ergebnis"), QStringLiteral("apps") }) {
        m().reset(route, true, std::nullopt);
        settle();
        EXPECT_EQ(v().size(), QSize(670, 565)) << route.toStdString();
        EXPECT_EQ(v().topBar()->geometry(), QRect(0, 0, 670, 64)) << route.toStdString();
        EXPECT_EQ(v().bottomBar()->geometry(), QRect(0, 565 - 43, 670, 43)) << route.toStdString();
    }
}
