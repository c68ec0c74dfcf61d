// The window menu on a real X server: the menus of the focused program come
// from the accessibility bus (at-spi2-core's, of the test's own), pop up at the
// pointer, and the item chosen there runs in that program.
#include "X11Fixture.h"

#include "support/AccessibilityBus.h"
#include "support/Daemon.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

namespace {

class X11MenuTest : public X11TilingFixture {
protected:
    void TearDown() override
    {
        endDaemon(menuHelper);
        X11TilingFixture::TearDown();
    }

    // The titles of a menu's entries as shown, "-" for a divider, "(aus)" after
    // one that is switched off.
    static QStringList titles(const QMenu& menu)
    {
        QStringList result;
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                result.append(QStringLiteral("-"));
                continue;
            }
            QString text = action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
            if (!action->isEnabled())
                text += QStringLiteral(" (aus)");
            result.append(text);
        }
        return result;
    }

    static QMenu* submenu(const QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions())
            if (action->text() == title && action->menu())
                return action->menu();
        return nullptr;
    }

    QString ran() const
    {
        QFile file(output);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString output;
    int menuHelper = -1;
};

TEST_F(X11MenuTest, TheFocusedProgramsMenusPopUpAndTheChosenItemRuns)
{
    AccessibilityBus a11y;
    ASSERT_TRUE(a11y.start()) << a11y.problem().toStdString();
    output = env.path("menu-helper.txt");
    menuHelper = startDaemon({ DELVANE_MENU_HELPER, "-platform", "xcb", "Notizen" }, DaemonIo { output, {}, -1 });
    ASSERT_GT(menuHelper, 0);
    ASSERT_TRUE(eventually(
        [&] { return ran().startsWith(QStringLiteral("ready")) && !WindowInfo::list(menuHelper).isEmpty(); }));
    // A program without accessibility beside it.
    const qint32 plain = helpers.start({ "Schlicht", "400x300" });
    ASSERT_TRUE(eventually([&] { return WindowInfo::list(plain).size() == 1; }));
    waitUntil([] { return false; }, 0.3);
    session->start();
    ASSERT_TRUE(eventually([&] { return session->live() && session->windows.size() == 2 && placedAsModel(); }))
        << session->message().toStdString();

    // The plain program is in front: it has no menu bar to show.
    const xcb_window_t plainWindow = xcb_window_t(*WindowInfo::list(plain).first().second.id);
    ASSERT_TRUE(eventually([&] { return session->desk().strip().focus == qint64(plainWindow); }));
    session->perform(QStringLiteral("open-menu-anywhere"));
    session->worker().drain();
    drainEvents();
    EXPECT_EQ(session->surface.menu(), nullptr);

    // The helper's window in focus: its menus, with their items, at the pointer.
    const xcb_window_t helperWindow = xcb_window_t(*WindowInfo::list(menuHelper).first().second.id);
    session->perform(session->desk().strip().columns.first().ids.first() == qint64(helperWindow)
            ? QStringLiteral("focus left")
            : QStringLiteral("focus right"));
    ASSERT_TRUE(eventually([&] { return probe->active() == helperWindow; }));
    session->perform(QStringLiteral("open-menu-anywhere"));
    ASSERT_TRUE(eventually([&] { return session->surface.menu() != nullptr; }));
    QMenu& menu = *session->surface.menu();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(titles(menu), (QStringList { "Datei", "Bearbeiten", "Hilfe & Info" }));
    QMenu* file = submenu(menu, QStringLiteral("Datei"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(titles(*file), (QStringList { "Neu", "Öffnen …", "-", "Exportieren" }));
    QMenu* edit = submenu(menu, QStringLiteral("Bearbeiten"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(titles(*edit), (QStringList { "Kopieren", "Einfügen (aus)" }));
    QMenu* exporting = submenu(*file, QStringLiteral("Exportieren"));
    ASSERT_NE(exporting, nullptr);
    EXPECT_EQ(titles(*exporting), (QStringList { "Als PDF", "Als Bild" }));

    // Chosen with the mouse, deep in a submenu: the program runs that item.
    file->popup(QPoint(100, 100));
    exporting->popup(QPoint(300, 140));
    drainEvents();
    const QString folder = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(menu.grab().save(folder + "/X11MenuTest.TheMenu.png"));
    EXPECT_TRUE(file->grab().save(folder + "/X11MenuTest.TheFileMenu.png"));
    QAction* pdf = exporting->actions().first();
    QTest::mouseMove(exporting, exporting->actionGeometry(pdf).center());
    QTest::mouseClick(exporting, Qt::LeftButton, {}, exporting->actionGeometry(pdf).center());
    EXPECT_TRUE(eventually([&] { return ran().contains(QStringLiteral("\nAls PDF\n")); })) << ran().toStdString();
    EXPECT_FALSE(ran().contains(QStringLiteral("Als Bild")));
}

} // namespace
