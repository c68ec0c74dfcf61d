/*
 * Puts a view into a known state, lets its events run, then grabs it and checks the picture. The
 * page test walks one model through its routes and saves each page; the appearance test builds its
 * own model and shell, and compares grabs from before and after the switch. The last test needs no
 * view: it holds Theme::fillShape against the painter's own fill, pixel by pixel. The theme
 * override, the view registry and the app shell are set through static or free functions, so the
 * tests put them back themselves.
 */
#include "Screens.h"
#include "ViewsFixture.h"

#include "mail/api/Meeting.h"
#include "panel/views/Theme.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>

namespace {
// Checks the size before saving. The check is an EXPECT, so a page of the wrong size is still
// saved and can be looked at.
void save(MainView& view, const QString& name)
{
    // A pixmap's size counts device pixels, so these numbers hold for a view drawn at scale 1.
    EXPECT_EQ(view.grab().size(), QSize(670, 565)) << name.toStdString();
    saveScreenshot(view, name);
}
} // namespace

// Draws the main pages into the build folder, for a look at them; each keeps the
// panel's size whatever it shows.
TEST_F(ViewTest, PagesRenderAtPanelSize)
{
    save(v(), QStringLiteral("start"));

    // Began 600 seconds ago and ends in 900, so it is running whenever the test is run.
    Meeting standup;
    standup.identifier = QStringLiteral("m1");
    standup.title = QStringLiteral("Standup");
    standup.start = QDateTime::currentDateTime().addSecs(-600);
    standup.end = QDateTime::currentDateTime().addSecs(900);
    standup.url = QUrl(QStringLiteral("https://meet.example.org/a"));
    // A copy, so the link has to be cleared below or the second meeting would carry the first
    // one's. Its end is counted from its own new start: one hour, tomorrow.
    Meeting review = standup;
    review.identifier = QStringLiteral("m2");
    review.title = QStringLiteral("Review der Planung für das nächste Quartal");
    review.url.reset();
    review.start = QDateTime::currentDateTime().addDays(1);
    review.end = review.start.addSecs(3600);
    m().meetings = QList<Meeting> { standup, review };
    m().fileCount = 12345;
    settle();
    save(v(), QStringLiteral("meetings"));

    m().go(QStringLiteral("apps"));
    m().go(QStringLiteral("Schnellaktionen"));
    // Counted from zero: the third row, so the picture shows a selection away from the top.
    m().selected = 2;
    settle();
    save(v(), QStringLiteral("actions"));

    m().actionOpen = true;
    settle();
    save(v(), QStringLiteral("sheet"));
    // Closed by hand, so that the next pictures do not depend on reset() closing the sheet.
    m().actionOpen = false;

    // The reset comes first, so that nothing it clears can take away the texts set after it.
    m().reset(QStringLiteral("Eingabe"), true, std::nullopt);
    m().prompt = QStringLiteral("Notiz");
    m().detail = QStringLiteral("Text für das Plugin");
    m().draft = QStringLiteral("Einkaufen: Milch, Brot");
    settle();
    save(v(), QStringLiteral("input"));

    m().reset(QStringLiteral("jobs"), true, std::nullopt);
    settle();
    save(v(), QStringLiteral("empty"));

    // The route is still the empty jobs page from the step before, so the text stands where the
    // rows would be.
    m().error = QStringLiteral("Unbekannte Antwort der Skriptbrücke: Das Programm hat etwas gemeldet, das Delvane "
                               "nicht lesen kann. Bitte später erneut versuchen oder die Einstellungen prüfen.");
    m().announce();
    settle();
    save(v(), QStringLiteral("error"));

    m().reset(QStringLiteral("Ergebnis"), true, std::nullopt);
    m().message = QStringLiteral("Zusammenfassung\nDer Bericht ist fertig und liegt im Ordner Projekte. Die Zahlen "
                                 "des letzten Quartals sind ergänzt, die Grafik ist neu, und die offenen Punkte "
                                 "stehen am Ende.\nNächster Schritt: Freigabe durch das Team.");
    settle();
    save(v(), QStringLiteral("result"));

    // The Slack pages, while the client is not built yet.
    ViewRegistry::on(QStringLiteral("slack"));
    // Both Slack pages are drawn while the registry has "slack" on; it is switched off again
    // before the settings pages.
    m().go(QStringLiteral("slack"));
    settle();
    save(v(), QStringLiteral("slack"));
    m().go(QStringLiteral("slackSetup"));
    settle();
    save(v(), QStringLiteral("slackSetup"));
    ViewRegistry::off(QStringLiteral("slack"));

    for (const char* tab : { "Allgemein", "Hinweise", "Plugins", "Kalender", "Dateien", "Bilder", "Dock" }) {
        // Chosen before the reset opens the page. The last tab ends up in
        // ViewTest.PagesRenderAtPanelSize-settings-Dock.png.
        m().preferencesTab = QString::fromUtf8(tab);
        m().reset(QStringLiteral("settings"), true, std::nullopt);
        settle();
        save(v(), QStringLiteral("settings-") + QString::fromUtf8(tab));
    }
}

// The views follow a switch of the appearance while they are shown.
TEST(DarkRender, SwitchingToTheDarkRedrawsTheViews)
{
    TestEnv env;
    // Each of these is handed to the next one, so they are declared in this order and destroyed in
    // the reverse one.
    CallLog calls;
    FakeShelf dock { calls };
    RecordingShell shell { &dock };
    shell.visible = shell.isActive = true;
    setAppShell(&shell);
    {
        // The inner block destroys the view and then the model while the shell is still set.
        Model model;
        MainView view(model);
        view.show();
        drainEvents();
        // Has to be taken before the switch: the comparison needs a view that starts out light.
        const QImage light = view.grab().toImage();
        Theme::forceDark(true);
        // Lets the change reach the shown views before they are grabbed again.
        drainEvents();
        save(view, QStringLiteral("dark"));
        const QImage dark = view.grab().toImage();
        // The middle of the width, near the bottom edge. Lightness runs from 0 to 255, and the gap
        // between 90 and 180 leaves room for changes of shade.
        EXPECT_GT(light.pixelColor(335, 520).lightness(), 180);
        EXPECT_LT(dark.pixelColor(335, 520).lightness(), 90);
        // The hint texts of the bottom bar turned light as well.
        auto* hint = view.bottomBar()->findChildren<LineLabel*>().last();
        const QImage text = hint->grab().toImage();
        // The brightest pixel stands for the text colour, since the edges of the letters are
        // blended. Pixels with an alpha of 100 or less are left out as too faint to judge.
        int brightest = 0;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width(); ++x)
                if (text.pixelColor(x, y).alpha() > 100)
                    brightest = std::max(brightest, text.pixelColor(x, y).lightness());
        EXPECT_GT(brightest, 150);
        // Ends the override. The checks above do not leave the test when they fail, so this is
        // still reached.
        Theme::forceDark(std::nullopt);
    }
    // The shell is a local of this test, so the pointer to it must be gone before the test ends.
    setAppShell(nullptr);
}

// A shape copied from its kept picture lands where the painter would have filled
// it: at any scale, at half points, under a moved painter, over what lies below,
// and tall enough to be copied in several bands.
TEST(FillShape, LandsWhereTheFillWouldHave)
{
    struct Case {
        QRectF rect;
        double radius; // negative: a capsule
        qreal scale;
        QPointF moved;
    };
    // At scale 2 the corner 3.5,2.5 falls on the whole pixel 7,5; at scale 1.5 the move by 7,9
    // gives 10.5,13.5, between pixels. The last shape is 400 pixel rows tall.
    const Case cases[] = {
        { QRectF(11, 4, 140, 54), 10, 1, {} },
        { QRectF(11, 4, 140, 54), 10, 2, {} },
        { QRectF(3.5, 2.5, 61, 22), -1, 2, {} },
        { QRectF(0, 0, 90, 30), 8, 1.5, QPointF(7, 9) },
        { QRectF(5, 5, 120, 200), 10, 2, QPointF(0.5, 0) },
    };
    for (const Case& c : cases) {
        // The two pictures differ only in the call that fills the shape.
        const auto picture = [&c](bool kept) {
            QImage image(QSize(220, 240) * c.scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.scale);
            // The ground is itself translucent, so a copy that replaced it instead of blending
            // would show in colour and alpha.
            image.fill(QColor(30, 120, 200, 160));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(c.moved);
            const QColor colour(255, 149, 0, 90);
            if (kept)
                Theme::fillShape(painter, c.rect, c.radius, colour);
            else
                painter.fillPath(c.radius < 0 ? Theme::capsule(c.rect) : Theme::continuous(c.rect, c.radius), colour);
            painter.end();
            return image.convertToFormat(QImage::Format_ARGB32);
        };
        // Drawn once and held against both rounds. A difference of up to 2 in a channel passes as
        // rounding.
        const QImage direct = picture(false);
        // Twice: drawn into the kept picture, then taken from it.
        for (int round = 0; round < 2; ++round)
            EXPECT_LE(largestDifference(direct, picture(true)), 2)
                << "rect " << c.rect.x() << "," << c.rect.y() << " scale " << c.scale << " round " << round;
    }
}
