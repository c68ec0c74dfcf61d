// The tiling settings page: what it shows with nothing stored, which key each
// control writes and what a live session does at once, the rules for the
// application the user came from, and the header for each state.
#include "Input.h"
#include "SessionFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Subprocess.h"
#include "panel/Model.h"
#include "panel/views/Panel.h"
#include "platform/sim/SimWorkspace.h"
#include "support/RecordingShell.h"
#include "tiling/TilingOptions.h"
#include "tools/QuickTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include <future>

namespace {

// Each test builds a fresh page over the fixture's session and reads it back through the widgets a
// user sees: switches by title, other controls by object name, labels by text. build() has to come
// after the state the page should start from, such as a live session or the shell's previous
// application. After a change, drainEvents() lets the page catch up and settle() lets the session
// finish its work before a test looks again.
class OptionsTest : public SessionFixture {
protected:
    OptionsTest()
    {
        // The model gets a borrowed pointer: the empty deleter keeps it from destroying the
        // session, which the base fixture still owns. An ordinary deleter would free the session
        // twice.
        model->features->tiling = Owned<TilingSession>(session.get(), [](TilingSession*) {});
        // Nothing stored: the page shows the defaults.
        TilingPrefs::tilingNoMotion.remove();
    }
    ~OptionsTest() override
    {
        // The page was built on *model, so it goes first. Then the model lets go of the session,
        // and last the model itself is destroyed.
        page.reset();
        model->features->tiling = noOwned<TilingSession>();
        model.reset();
    }
    void build()
    {
        // The page has no parent widget, so the unique_ptr is its sole owner. A failed ASSERT
        // leaves just this helper, not the test that called it.
        page.reset(TilingOptions::make(*model, nullptr));
        ASSERT_NE(page, nullptr);
        page->resize(620, 1400);
        page->show();
        drainEvents();
    }
    QCheckBox* toggle(const QString& title) const
    {
        // Matches the exact title and does not ask whether the box is visible. A missing switch is
        // recorded as a failure and null comes back, so callers that go on to use the box need it
        // to exist.
        for (auto* box : page->findChildren<QCheckBox*>())
            if (box->text() == title)
                return box;
        ADD_FAILURE() << "no switch " << title.toStdString();
        return nullptr;
    }
    // The one that shows (a control that was replaced may wait for its deletion).
    template <class T> T* shown(const QString& name) const
    {
        // isVisibleTo(page) asks about visibility inside the page, so the answer does not depend
        // on the page's own window being on screen.
        for (T* child : page->findChildren<T*>(name))
            if (child->isVisibleTo(page.get()))
                return child;
        return nullptr;
    }
    // The switch flipped as a click on it does.
    static void flip(QCheckBox* box) { box->click(); }
    QPushButton* button(const QString& title) const
    {
        // Unlike toggle(), a missing button is no failure here: tests use the null result to show
        // that a button is absent.
        for (auto* b : page->findChildren<QPushButton*>())
            if (b->text() == title && b->isVisibleTo(page.get()))
                return b;
        return nullptr;
    }
    QStringList texts() const
    {
        QStringList all;
        for (auto* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page.get()))
                all << label->text();
        return all;
    }
    QList<SimWindow> live(int count, const QString& bundle = QStringLiteral("com.example.Editor"))
    {
        app(501, bundle);
        // The windows are copied before tiling starts, so the frames in the returned list are
        // those from before the session moved anything.
        const QList<SimWindow> made = windows(501, count);
        startTiling();
        return made;
    }

    RecordingShell shell;
    InstalledShell installed { shell };
    std::unique_ptr<Model> model = std::make_unique<Model>();
    std::unique_ptr<QWidget> page;
};

TEST_F(OptionsTest, WithNothingStoredTheDefaultsShow)
{
    build();
    struct Case {
        const char* title;
        bool on;
    };
    // The first four switches are on by default. The last two, trackpad scrolling and the CLI,
    // have to be turned on by the user.
    for (const Case& c : { Case { "Arbeitsbereichsleiste", true }, Case { "Fokus kurz hervorheben", true },
             Case { "Globale Tastenkürzel im aktiven Layout", true }, Case { "Spalten animieren", true },
             Case { "⌥ + horizontal auf dem Trackpad scrollen", false }, Case { "Lokale CLI erlauben", false } }) {
        QCheckBox* box = toggle(c.title);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.on) << c.title;
    }
    auto* gap = page->findChild<QSpinBox*>("gap");
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->value(), 12);
    EXPECT_EQ(gap->minimum(), 0);
    EXPECT_EQ(gap->maximum(), 36);
    EXPECT_EQ(gap->singleStep(), 2);
    EXPECT_TRUE(texts().contains("Abstand · 12 pt"));
    EXPECT_NE(button("Anordnen"), nullptr);
    EXPECT_TRUE(texts().contains("Delvane · Fenster"));
    // The hot keys, label and keys side by side.
    EXPECT_TRUE(texts().contains("Fenster in Bereich"));
    EXPECT_TRUE(texts().contains("⌃ ⌥ Esc"));
    // With no routes stored the reset button is left out altogether, rather than shown with a
    // count of 0.
    EXPECT_FALSE(button("Bereichsregeln zurücksetzen (0)"));
    // QPixmap::save does not create missing folders, so the path is made first. The picture is a
    // by-product: no expectation depends on it.
    QDir().mkpath(DELVANE_BUILD_DIR "/screenshots");
    page->grab().save(DELVANE_BUILD_DIR "/screenshots/OptionsTest.WithNothingStoredTheDefaultsShow.png");
}

TEST_F(OptionsTest, EachSwitchWritesItsKey)
{
    build();
    struct Case {
        const char* title;
        const Setting<bool>& key;
        bool stored;
    };
    // One click stores true in all six rows, but for two reasons. The first four switches start on
    // and their keys record the opposite, so turning the bar off stores tilingBarOff = true. The
    // last two start off and their keys record the switch as it is.
    const Case cases[] = {
        { "Arbeitsbereichsleiste", TilingPrefs::tilingBarOff, true },
        { "Fokus kurz hervorheben", TilingPrefs::tilingNoGlow, true },
        { "Globale Tastenkürzel im aktiven Layout", TilingPrefs::tilingKeysOff, true },
        { "Spalten animieren", TilingPrefs::tilingNoMotion, true },
        { "⌥ + horizontal auf dem Trackpad scrollen", TilingPrefs::tilingSwipe, true },
        { "Lokale CLI erlauben", TilingPrefs::tilingCLI, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The key must be absent beforehand, otherwise a value left from elsewhere could pass for
        // the one the click writes.
        EXPECT_FALSE(c.key.present());
        flip(toggle(c.title));
        EXPECT_EQ(c.key.stored(), std::optional<bool>(c.stored));
        flip(toggle(c.title));
        // Flipping back stores an explicit false. The key is not removed, so from here on it
        // counts as present even though the page looks as it did at first.
        EXPECT_EQ(c.key.stored(), std::optional<bool>(!c.stored));
    }
    // The CLI's command line shows while the port is allowed.
    flip(toggle("Lokale CLI erlauben"));
    auto* line = page->findChild<QLabel*>("cliLine");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisibleTo(page.get()));
    // The command works as it stands: the program beside this one answers it.
    EXPECT_EQ(line->text(), DELVANE_BUILD_DIR "/Delvane --wm help");
    SubprocessOptions help;
    // The label is split at spaces: the first word is the program, and "--wm" and "help" are its
    // arguments. This holds as long as the build path itself has no space in it.
    const QStringList words = line->text().split(' ');
    help.program = words.first();
    help.arguments = words.mid(1);
    // The child gets no input to wait for, and the time limit keeps a program that hangs from
    // stalling the whole run.
    help.input = SubprocessOptions::Stream::Null;
    help.timeoutSeconds = 30;
    const SubprocessResult answer = Subprocess::run(help);
    EXPECT_TRUE(answer.succeeded());
    EXPECT_TRUE(answer.output.contains("status")) << answer.output.constData();
    flip(toggle("Lokale CLI erlauben"));
    EXPECT_FALSE(line->isVisibleTo(page.get()));

    auto* gap = page->findChild<QSpinBox*>("gap");
    // One step from the default of 12 is 14, which has to reach both the stored key and the label.
    key(gap, Qt::Key_Up);
    EXPECT_EQ(TilingPrefs::tilingGap.stored(), std::optional<qint64>(14));
    EXPECT_TRUE(texts().contains("Abstand · 14 pt"));
    // Twenty more steps of 2 would lead from 14 to 54. The maximum of 36 is reached after eleven
    // of them, and the rest change nothing.
    for (int i = 0; i < 20; ++i)
        key(gap, Qt::Key_Up);
    EXPECT_EQ(TilingPrefs::tilingGap.value(), 36);
}

TEST_F(OptionsTest, ALiveSessionFollowsTheSwitchesAtOnce)
{
    const QList<SimWindow> w = live(2);
    build();
    // Taken while the bar is still showing, as the base for the height gained once it is switched
    // off.
    const double before = frameOf(w[0]).height();
    flip(toggle("Arbeitsbereichsleiste"));
    settle();
    // The 36 points kept free for the bar go to the windows as soon as the key changes, without a
    // restart of the session.
    EXPECT_EQ(frameOf(w[0]).height(), before + 36);
    // The bar object stays in the list and is just hidden, so at(0) is still valid here.
    EXPECT_FALSE(session->surface.bars().at(0)->isVisible());

    // There must be bindings to begin with, or the empty list after the click would prove nothing.
    ASSERT_FALSE(session->bindings.empty());
    flip(toggle("Globale Tastenkürzel im aktiven Layout"));
    EXPECT_TRUE(session->bindings.empty());
    flip(toggle("Globale Tastenkürzel im aktiven Layout"));
    EXPECT_EQ(session->bindings.size(), std::size_t(TilingSession::keys().size()));

    // The header while live.
    drainEvents();
    EXPECT_NE(button("Übersicht"), nullptr);
    ASSERT_NE(button("Wiederherstellen"), nullptr);
    // The header counts workspaces from 1, while the session's index starts at 0.
    EXPECT_TRUE(texts().contains("2 Fenster · Bereich 1"));
    click(button("Wiederherstellen"));
    settle();
    EXPECT_FALSE(session->live());
    drainEvents();
    EXPECT_NE(button("Anordnen"), nullptr);
}

TEST_F(OptionsTest, TheHeaderOfABusySessionOffersToCancel)
{
    app(501, "com.example.Editor");
    windows(501, 2);
    // The scan waits on the worker until the test lets it go.
    std::promise<void> go;
    // A shared_future can be copied, which lets the lambda carry its own copy to the worker.
    std::shared_future<void> released = go.get_future().share();
    // Queued before start(), so the scan has to line up behind it and the session stays busy for
    // as long as the test needs.
    session->worker().async([released] { released.wait(); });
    build();
    session->start();
    drainEvents();
    ASSERT_TRUE(session->busy());
    EXPECT_NE(shown<QProgressBar>("progress"), nullptr);
    ASSERT_NE(button("Abbrechen"), nullptr);
    click(button("Abbrechen"));
    // The cancel is clicked while the worker is still held up. It is let go before settle(),
    // because the queued work cannot finish until then.
    go.set_value();
    settle();
    // The scan released after the cancel must not bring the session to life.
    EXPECT_FALSE(session->busy() || session->live());
}

TEST_F(OptionsTest, RoutesAndExclusionsOfThePreviousApplication)
{
    RunningApp notes;
    notes.pid = 777;
    notes.bundleId = QStringLiteral("com.example.Notes");
    notes.name = QStringLiteral("Notizen");
    // Set before build(), so that the page is created with an application to offer rules for. The
    // application is known to the shell alone and is not added to the simulated workspace.
    shell.previousApp = notes;
    build();
    auto* picker = shown<QComboBox>("route");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(texts().contains("Notizen beim Öffnen"));
    EXPECT_EQ(picker->currentText(), "Aktueller Bereich");
    // Entry 0 is the current workspace and entry n stands for workspace n, so eleven entries cover
    // workspaces 1 to 10. Three presses of Down from entry 0 therefore store route 3.
    EXPECT_EQ(picker->count(), 11);
    for (int i = 0; i < 3; ++i)
        key(picker, Qt::Key_Down);
    EXPECT_EQ(TilingSession::routes(), (QMap<QString, int> { { "com.example.Notes", 3 } }));
    drainEvents();
    // Looked up again instead of reusing the old pointer, since the page may have replaced the
    // control after the route was stored.
    picker = shown<QComboBox>("route");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), "Bereich 3");
    // Back to the current workspace: the route goes instead of storing 0.
    key(picker, Qt::Key_Home);
    EXPECT_TRUE(TilingSession::routes().isEmpty());
    // Dropping the last route leaves an empty map under the key. The reset button further down
    // goes further and removes the key itself.
    EXPECT_TRUE(TilingPrefs::tilingRoutes.present());

    // Written past the page, straight into the settings: the button with its count of 2 shows that
    // the page also follows changes it did not make.
    pref().setIntegerMap("tilingRoutes", { { "a", 1 }, { "b", 2 } });
    drainEvents();
    ASSERT_NE(button("Bereichsregeln zurücksetzen (2)"), nullptr);
    click(button("Bereichsregeln zurücksetzen (2)"));
    EXPECT_FALSE(TilingPrefs::tilingRoutes.present());

    TilingPrefs::tilingExcluded.set({ "x", "y", "z" });
    drainEvents();
    ASSERT_NE(button("Alle Ausnahmen löschen (3)"), nullptr);
    click(button("Alle Ausnahmen löschen (3)"));
    EXPECT_FALSE(TilingPrefs::tilingExcluded.present());

    // Excluded: the picker cannot be used, and the button takes the application back.
    drainEvents();
    ASSERT_NE(button("Notizen ausnehmen"), nullptr);
    click(button("Notizen ausnehmen"));
    EXPECT_EQ(TilingPrefs::tilingExcluded.value(), QStringList { "com.example.Notes" });
    drainEvents();
    EXPECT_FALSE(shown<QComboBox>("route")->isEnabled());
    ASSERT_NE(button("Notizen wieder einbeziehen"), nullptr);
    click(button("Notizen wieder einbeziehen"));
    EXPECT_TRUE(TilingPrefs::tilingExcluded.value().isEmpty());
}

TEST_F(OptionsTest, NoApplicationControlsForThisProgramOrNone)
{
    build();
    EXPECT_EQ(shown<QComboBox>("route"), nullptr);
    RunningApp self;
    self.pid = simWorkspace().ownPid();
    self.bundleId = QStringLiteral("local.delvane");
    simWorkspace().addApp(self);
    shell.previousApp = self;
    // build() creates the new page before it lets go of the old one. Resetting here first means
    // the two do not exist side by side.
    page.reset();
    build();
    EXPECT_EQ(shown<QComboBox>("route"), nullptr);
}

TEST_F(OptionsTest, ExcludingTheApplicationWhileLiveGivesItsWindowsBack)
{
    const QList<SimWindow> w = live(2);
    app(502, "com.example.Other");
    const SimWindow other = window(502, "Anders", QRectF(300, 300, 500, 400));
    // This window appeared after the session had started, so a scan is run to take it in: two
    // windows of the first application and this one make three.
    session->scan(false);
    settle();
    ASSERT_EQ(session->windows.size(), 3);
    const QRectF original = other.frame;
    // Tiling must have moved the window, or finding it at its original frame later would say
    // nothing about the restore.
    ASSERT_NE(frameOf(other), original);

    RunningApp before;
    before.pid = 502;
    before.bundleId = QStringLiteral("com.example.Other");
    before.name = QStringLiteral("Anders");
    shell.previousApp = before;
    build();
    click(button("Anders ausnehmen"));
    settle();
    // Excluding a live application does more than write the rule: its window leaves the session,
    // gets its old frame back and is not left minimized. The other application's two windows stay
    // managed.
    EXPECT_FALSE(session->windows.contains(other.number));
    EXPECT_EQ(frameOf(other), original);
    EXPECT_FALSE(minimized(other));
    EXPECT_EQ(session->windows.size(), 2);

    drainEvents();
    click(button("Anders wieder einbeziehen"));
    settle();
    // Taking the application back brings its window in again without the test asking for a scan.
    EXPECT_TRUE(session->windows.contains(other.number));
}

} // namespace
