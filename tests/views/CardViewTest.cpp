// The toast card's face: the panel's fonts, the icon set, and texts of other
// programs shown as they are, cut to the card.
#include "Screens.h"
#include "ViewsFixture.h"

#include "panel/views/Card.h"
#include "panel/views/CardView.h"
#include "panel/views/Symbols.h"
#include "panel/views/Theme.h"

namespace {
bool sameFont(const QFont& a, const QFont& b)
{
    return a.family() == b.family() && a.pixelSize() == b.pixelSize() && a.weight() == b.weight();
}
} // namespace

TEST(CardFace, PanelFontsAndIcons)
{
    TestEnv env;
    Card card(QStringLiteral("Auftrag fertig"), QStringLiteral("Bild gespeichert"));
    CardView view(&card);
    view.show();
    drainEvents();
    EXPECT_TRUE(sameFont(view.titleLabel()->font(), Theme::font(13, QFont::DemiBold)))
        << view.titleLabel()->font().toString().toStdString();
    EXPECT_TRUE(sameFont(view.infoLabel()->font(), Theme::caption()))
        << view.infoLabel()->font().toString().toStdString();
    EXPECT_TRUE(sameFont(view.font(), Theme::font(13)));
    EXPECT_EQ(view.icon()->property("symbol").toString(), QStringLiteral("command.square.fill"));
    EXPECT_TRUE(Symbols::known(view.icon()->property("symbol").toString()));
    saveScreenshot(view, QStringLiteral("job"));

    card.setSlackRoom(QStringLiteral("C1"));
    drainEvents();
    EXPECT_EQ(view.icon()->property("symbol").toString(), QStringLiteral("number.square.fill"));
    EXPECT_TRUE(Symbols::known(view.icon()->property("symbol").toString()));
}

TEST(CardFace, LongTextsAreCutToTheCard)
{
    TestEnv env;
    Card card(QStringLiteral("Anna Beispiel-Langname in #produkt-entwicklung-und-planung"),
        QStringLiteral("Kannst du dir bitte den Entwurf für die Präsentation am Donnerstag ansehen? Ich habe die "
                       "Zahlen aus dem letzten Quartal ergänzt und <b>die Grafik</b> neu gemacht."));
    card.setSlackRoom(QStringLiteral("C1"));
    CardView view(&card);
    view.show();
    drainEvents();
    LinesLabel* title = view.titleLabel();
    LinesLabel* info = view.infoLabel();
    // The title on one line, cut in the middle; the whole of it in the tip.
    ASSERT_EQ(title->shownLines().size(), 1);
    EXPECT_TRUE(title->shownLines().first().contains(QStringLiteral("…")));
    EXPECT_FALSE(title->shownLines().first().endsWith(QStringLiteral("…")));
    EXPECT_EQ(shownTip(title->toolTip()), card.title);
    // The info on two lines at most, cut in the middle: the second line starts with
    // the ellipsis and ends where the text ends; markup as text.
    const QStringList lines = info->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("…")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("neu gemacht.")));
    EXPECT_EQ(info->textFormat(), Qt::PlainText);
    EXPECT_EQ(shownTip(info->toolTip()), card.info);
    // Both inside the card, right of the icon and left of the close button.
    const QRect texts(info->mapTo(&view, QPoint(0, 0)), info->size());
    EXPECT_GE(texts.left(), view.icon()->geometry().right());
    EXPECT_LE(texts.right(), view.closeButton()->geometry().left());
    EXPECT_LE(info->mapTo(&view, QPoint(0, info->height())).y(), view.height() - 8);
    EXPECT_EQ(view.size(), QSize(364, 84));
    saveScreenshot(view);
}
