// The window gallery over the simulated window server, Accessibility and screen
// capture: pages, card sizes, thumbnails, the permission button, choosing and
// closing, and the tiling window manager's jump.
#include "windows/WindowGallery.h"
#include "base/Queues.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"
#include "windows/PreviewAccess.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {
constexpr qint32 pid = 410;
const QRectF screen(0, 0, 1440, 900);

class WindowGalleryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.pid = pid;
        app.name = "Editor";
        ws.addApp(app);
        // The permission probe is shared by the whole program: start each case
        // from a preflight that says yes and nothing remembered.
        capture.setPreflight(false);
        PreviewAccess::shared().refresh();
        capture.setPreflight(true);
        PreviewAccess::shared().refresh();
    }
    void TearDown() override
    {
        drop();
        WindowGallery::setTilingJump({});
        WindowInfo::access().drain();
        drainEvents();
    }

    // Ends the gallery once no capture of it is under way (the sim backends may go next).
    void drop()
    {
        if (gallery)
            waitUntil([this] { return !gallery->capturing(); });
        gallery.reset();
    }

    // A window both the window server and Accessibility know, with its thumbnail.
    AXElement addWindow(quint32 number, const QString& title, const QRectF& rect = QRectF(100, 100, 800, 500))
    {
        server.addWindow(pid, number, title, rect);
        capture.setWindowImage(number, image(Qt::darkCyan, rect.size().toSize()));
        return ax.addWindow(pid, title, rect);
    }

    static QImage image(QColor colour, QSize size)
    {
        QImage result(size, QImage::Format_RGB32);
        result.fill(colour);
        return result;
    }

    // Opens a gallery at a tile near the bottom of the screen and waits until it
    // shows or ends.
    void open(bool automatic = false, bool noShots = false, QRectF tile = QRectF(700, 850, 50, 50))
    {
        GalleryRequest request;
        request.name = app.name;
        request.pids = { pid };
        request.anchor = tile;
        request.screen = screen;
        request.automatic = automatic;
        request.noShots = noShots;
        request.windowsChanged = [this] { ++changes; };
        gallery = std::make_unique<WindowGallery>(request);
        QObject::connect(gallery.get(), &WindowGallery::closed, [this] { ++closings; });
        QObject::connect(gallery.get(), &WindowGallery::counted, [this](int n) { counted = n; });
        ASSERT_TRUE(waitUntil([this] { return gallery->panel()->isVisible() || closings > 0; }));
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            WindowInfo::access().drain();
            waitUntil([] { return false; }, 0.02);
        }
    }

    QWidget* page() const { return gallery->panel()->findChild<QWidget*>("page"); }
    QList<QWidget*> all(const char* name) const { return page()->findChildren<QWidget*>(name); }
    QWidget* one(const char* name) const
    {
        const QList<QWidget*> found = all(name);
        return found.size() == 1 ? found.front() : nullptr;
    }
    QString titleOf(QWidget* widget) const { return widget ? widget->property("text").toString() : QString(); }
    QSize panelSize() const { return gallery->panel()->size(); }

    void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->click();
        } else {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &press);
            QCoreApplication::sendEvent(widget, &release);
        }
        settle();
    }

    void save(const QString& name)
    {
        const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
        QDir().mkpath(folder);
        gallery->panel()->grab().save(folder + "/WindowGalleryTest." + name + ".png");
    }

    TestEnv env;
    SimWorkspace& ws = simWorkspace();
    SimWindowServer& server = simWindowServer();
    SimAccessibility& ax = simAccessibility();
    SimScreenCapture& capture = simScreenCapture();
    RunningApp app;
    std::unique_ptr<WindowGallery> gallery;
    int closings = 0;
    int changes = 0;
    int counted = -1;
};

TEST_F(WindowGalleryTest, SevenWindowsOnAWideScreenMakeTwoPagesOfSix)
{
    EXPECT_EQ(WindowGallery::cardsPerPage(1440, 200, 8), 6);
    EXPECT_EQ(WindowGallery::cardsPerPage(1440, 200, 4), 4);
    EXPECT_EQ(WindowGallery::cardsPerPage(400, 200, 8), 1); // one card fits, and one is the least

    for (quint32 n = 1; n <= 6; ++n)
        addWindow(n, QStringLiteral("Dokument %1").arg(n), QRectF(40.0 * n, 40, 1600, 1200));
    ax.addWindow(pid, QString(), QRectF(900, 500, 300, 200)); // no title, and the window server does not know it
    open();

    EXPECT_EQ(gallery->rows().size(), 7);
    EXPECT_EQ(counted, 7);
    EXPECT_EQ(gallery->limit(), 6);
    EXPECT_EQ(titleOf(one("title")), "Editor  ·  7");
    ASSERT_EQ(all("card").size(), 6);
    EXPECT_EQ(all("card").front()->height(), 155);
    EXPECT_EQ(panelSize(), QSize(6 * 208 + 16, 155 + 48));
    ASSERT_TRUE(one("previous") && one("next"));
    EXPECT_FALSE(one("previous")->isEnabled());
    EXPECT_TRUE(one("next")->isEnabled());
    EXPECT_EQ(all("close").size(), 6);

    // The thumbnails come in, never larger than asked for.
    ASSERT_TRUE(waitUntil([this] {
        for (QWidget* view : all("thumbnail"))
            if (view->toolTip() == "Vorschau nicht verfügbar")
                return false;
        return true;
    }));
    for (QWidget* label : all("placeholder"))
        EXPECT_FALSE(label->isVisible());
    // 1600 x 1200 asked for at 292 x 220 (even sides), which keeps its proportions.
    for (QWidget* view : all("thumbnail"))
        EXPECT_EQ(view->property("imageSize").toSize(), QSize(292, 219));
    save("FirstPage");

    click(one("next"));
    EXPECT_EQ(gallery->offset(), 6);
    ASSERT_EQ(all("card").size(), 1);
    EXPECT_EQ(titleOf(one("cardTitle")), "Fenster 7");
    // Without a window number it gets no thumbnail: the small card.
    EXPECT_EQ(one("card")->height(), 58);
    EXPECT_EQ(panelSize(), QSize(208 + 16, 58 + 48));
    EXPECT_TRUE(one("previous")->isEnabled());
    EXPECT_FALSE(one("next")->isEnabled());
    click(one("previous"));
    EXPECT_EQ(gallery->offset(), 0);
    EXPECT_EQ(all("card").size(), 6);
}

TEST_F(WindowGalleryTest, CardTextsNameWindowsWithoutATitle)
{
    const struct {
        WindowInfo window;
        int position;
        const char* text;
    } cases[] = {
        { { pid, 42, "Brief", std::nullopt, false, {} }, 1, "Brief" },
        { { pid, 42, "", std::nullopt, false, {} }, 1, "Fenster #42" },
        { { pid, std::nullopt, "", std::nullopt, false, {} }, 7, "Fenster 7" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowGallery::cardText(c.window, c.position), c.text);

    ax.addWindow(pid, "Unten", QRectF(10, 10, 300, 200), true);
    addWindow(5, "Oben");
    open();
    const QList<QWidget*> titles = all("cardTitle");
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titleOf(titles[0]), "↓ Unten");
    EXPECT_EQ(titleOf(titles[1]), "Oben");
    // The minimised window keeps its placeholder; the other gets its picture.
    ASSERT_TRUE(waitUntil([this] { return !all("placeholder").value(1)->isVisible(); }));
    EXPECT_EQ(titleOf(all("placeholder").value(0)), "Minimiert");
    EXPECT_TRUE(all("placeholder").value(0)->isVisible());
}

TEST_F(WindowGalleryTest, WithoutShotsCardsAreSmallAndNothingIsCaptured)
{
    addWindow(1, "Eins");
    addWindow(2, "Zwei");
    open(false, true);
    EXPECT_EQ(all("card").size(), 2);
    EXPECT_EQ(all("card").front()->height(), 58);
    EXPECT_EQ(panelSize().height(), 58 + 48);
    EXPECT_TRUE(all("thumbnail").isEmpty());
    EXPECT_EQ(capture.contentRequests(), 0);
    EXPECT_EQ(one("permission"), nullptr);
}

TEST_F(WindowGalleryTest, AnApplicationWithoutWindowsShowsOnlyItsName)
{
    open();
    EXPECT_EQ(panelSize().height(), 38);
    EXPECT_EQ(panelSize().width(), 140); // "Editor" needs less
    EXPECT_EQ(titleOf(one("title")), "Editor");
    EXPECT_TRUE(all("card").isEmpty());
    save("Empty");
    drop();

    app.name = QString(40, QLatin1Char('x'));
    open();
    EXPECT_EQ(panelSize().width(), 340);
}

TEST_F(WindowGalleryTest, HoveringOverASingleWindowOpensNothingAndAClickShowsIt)
{
    addWindow(1, "Allein");
    open(true);
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(gallery->stopped());
    EXPECT_FALSE(gallery->panel()->isVisible());

    closings = 0;
    open(false);
    EXPECT_EQ(closings, 0);
    EXPECT_EQ(all("card").size(), 1);
    EXPECT_EQ(titleOf(one("title")), "Editor"); // no count for one window
}

TEST_F(WindowGalleryTest, RefusedPermissionShowsTheButtonAndASuccessfulCheckTheThumbnails)
{
    addWindow(1, "Eins");
    addWindow(2, "Zwei");
    capture.setPreflight(false);
    open();
    ASSERT_TRUE(one("permission"));
    EXPECT_EQ(titleOf(one("permission")), "Fenstervorschau prüfen …");
    EXPECT_EQ(all("card").front()->height(), 58);
    EXPECT_EQ(panelSize().height(), 58 + 48 + 31);
    EXPECT_TRUE(all("thumbnail").isEmpty());
    save("Permission");

    click(one("permission"));
    EXPECT_TRUE(PreviewAccess::shared().verified());
    EXPECT_EQ(one("permission"), nullptr);
    EXPECT_EQ(panelSize().height(), 155 + 48);
    EXPECT_TRUE(waitUntil([this] { return !all("placeholder").value(0)->isVisible(); }));
}

TEST_F(WindowGalleryTest, AFailedPermissionCheckClosesTheGallery)
{
    addWindow(1, "Eins");
    addWindow(2, "Zwei");
    capture.setPreflight(false);
    open();
    capture.setContentAnswer(ScreenCapture::declined);
    click(one("permission"));
    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(gallery->panel()->isVisible());
}

TEST_F(WindowGalleryTest, CaptureFailuresLeaveTheirPlaceholders)
{
    addWindow(1, "Eins");
    addWindow(2, "Zwei");
    // Refused while the preflight says yes: the gallery asks for the permission.
    capture.setCaptureError(ScreenCapture::declined);
    open();
    ASSERT_TRUE(waitUntil([this] { return one("permission") != nullptr; }));
    EXPECT_FALSE(PreviewAccess::shared().granted());
    EXPECT_EQ(panelSize().height(), 58 + 48 + 31);
    drop();

    // Any other failure: "Kein Bild verfügbar" and the gallery stays as it is.
    capture.setPreflight(false);
    PreviewAccess::shared().refresh();
    capture.setPreflight(true);
    capture.setCaptureError(7);
    open();
    settle();
    EXPECT_EQ(one("permission"), nullptr);
    for (QWidget* label : all("placeholder")) {
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(titleOf(label), "Kein Bild verfügbar");
    }
    // A failing content request while the permission counts as granted.
    drop();
    capture.setCaptureError(0);
    capture.setContentAnswer(7);
    open();
    settle();
    for (QWidget* label : all("placeholder"))
        EXPECT_EQ(titleOf(label), "Vorschau nicht verfügbar");
    EXPECT_EQ(PreviewAccess::shared().detail(), "Vorschau derzeit nicht verfügbar (Fehler 7). Bitte erneut prüfen.");
}

TEST_F(WindowGalleryTest, NearTheRightEdgeThePanelStaysInsideTheScreen)
{
    addWindow(1, "Eins");
    addWindow(2, "Zwei");
    const QRectF tile(1400, 850, 40, 40);
    open(false, false, tile);
    const QRect frame = gallery->panel()->geometry();
    EXPECT_EQ(frame.right() + 1, 1440 - 8);
    EXPECT_EQ(frame.bottom() + 1, 850 - 15);
    EXPECT_EQ(gallery->pointerTarget(), tile.center());
}

TEST_F(WindowGalleryTest, ClickingACardRaisesItsWindowAndTheCloseButtonClosesIt)
{
    const AXElement first = addWindow(1, "Eins");
    addWindow(2, "Zwei");
    open();
    int chosen = 0;
    QObject::connect(gallery.get(), &WindowGallery::chosen, [&chosen] { ++chosen; });
    ws.clearCalls();
    ax.clearLog();
    click(all("tap").value(0));
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(gallery->panel()->isVisible());
    EXPECT_EQ(ws.calls(), QStringList { "activate 410 0" });
    EXPECT_EQ(ax.count(QStringLiteral("perform %1 AXRaise").arg(first.ref)), 1);
    EXPECT_EQ(changes, 1);

    drop();
    closings = 0;
    open();
    ws.clearCalls();
    click(all("close").value(0));
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(ws.calls().isEmpty()); // closing activates nothing
    settle();
    EXPECT_EQ(changes, 2);
    const QStringList log = ax.log();
    EXPECT_EQ(
        std::count_if(log.cbegin(), log.cend(), [](const QString& line) { return line.endsWith(" AXPress"); }), 1);
}

TEST_F(WindowGalleryTest, ATiledWindowIsHandedToTheTilingJump)
{
    const AXElement tiled = addWindow(1, "Gekachelt");
    const AXElement floating = addWindow(2, "Frei");
    QList<AXElement> jumps;
    WindowGallery::setTilingJump([&jumps, tiled](const AXElement& element) {
        jumps.append(element);
        return element == tiled;
    });
    const struct {
        int card;
        AXElement element;
        bool raised;
    } cases[] = { { 0, tiled, false }, { 1, floating, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        drop();
        jumps.clear();
        open();
        ws.clearCalls();
        ax.clearLog();
        click(all("tap").value(c.card));
        EXPECT_EQ(jumps, QList<AXElement> { c.element });
        EXPECT_EQ(ws.calls().contains("activate 410 0"), c.raised);
        EXPECT_EQ(ax.count(QStringLiteral("perform %1 AXRaise").arg(c.element.ref)), c.raised ? 1 : 0);
    }
    // Closing never asks the tiling window manager.
    drop();
    jumps.clear();
    open();
    click(all("close").value(0));
    EXPECT_TRUE(jumps.isEmpty());
}

TEST_F(WindowGalleryTest, AnApplicationThatQuitIsNotChosen)
{
    addWindow(1, "Eins");
    addWindow(2, "Zwei");
    open();
    ws.quitApp(pid);
    ws.clearCalls();
    click(all("tap").value(0));
    EXPECT_EQ(closings, 0);
    EXPECT_TRUE(ws.calls().isEmpty());
}
} // namespace
