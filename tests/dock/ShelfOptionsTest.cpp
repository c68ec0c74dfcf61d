// The dock's settings page: what it shows with nothing stored, which key each
// control writes and what it asks of the dock at once, the widgets' switches, the
// button that folds every widget, the mode picker while a switch settles, and
// the screen-capture row through a real check of the probe.
#include "dock/ShelfOptions.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/SettingsForm.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"
#include "windows/PreviewAccess.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The dock controller with the calls the page makes of it recorded.
class ShelfLog : public ShelfController {
public:
    using ShelfController::ShelfController;
    // The overrides only note the call and never reach the base class, so a test sees what the
    // page asked for while the real dock work stays out.
    void rebuild() override { calls << QStringLiteral("rebuild"); }
    void closePreview() override { calls << QStringLiteral("closePreview"); }
    void closeStack() override { calls << QStringLiteral("closeStack"); }
    // Written as one word list: no id becomes "any" and an immediate end adds " now", so
    // endNotice(std::nullopt, true) is logged as "endNotice any now".
    void endNotice(std::optional<QUuid> ifID, bool immediate) override
    {
        calls << QStringLiteral("endNotice ") + (ifID ? ifID->toString() : QStringLiteral("any"))
                + (immediate ? QStringLiteral(" now") : QString());
    }
    // Hands over the log and leaves it empty, so each check covers just the calls made since the
    // previous take().
    QStringList take() { return std::exchange(calls, {}); }
    QStringList calls;
};

// Each test first sets the stored values and simulated answers it needs at opening, then calls
// build(); the helpers below search the page and must not be used before that.
class ShelfOptionsTest : public ::testing::Test {
protected:
    ShelfOptionsTest() { simAccessibility().setTrusted(false); }
    ~ShelfOptionsTest() override
    {
        // The page goes first, so nothing on it can react when the flag below changes. Some tests
        // raise that flag by hand without starting the controller, and it is lowered here before
        // the base destructor runs.
        page.reset();
        shelf.active = false;
    }
    void build()
    {
        page.reset(ShelfOptions::make(model, &shelf, probe, nullptr));
        page->resize(640, 1500);
        page->show();
        drainEvents();
    }
    // Finds a switch by its exact caption, hidden ones included. A missing one is recorded as a
    // failure and returned as null, so callers that go on to use it assert first.
    QCheckBox* toggle(const QString& title) const
    {
        for (auto* box : page->findChildren<QCheckBox*>())
            if (box->text() == title)
                return box;
        ADD_FAILURE() << "no switch " << title.toStdString();
        return nullptr;
    }
    // Unlike toggle(), a missing or hidden button gives null without a failure, because tests use
    // null to say that the button is not offered. isVisibleTo() asks about hiding inside the page,
    // whatever the state of the window itself.
    QPushButton* button(const QString& title) const
    {
        for (auto* b : page->findChildren<QPushButton*>())
            if (b->text() == title && b->isVisibleTo(page.get()))
                return b;
        return nullptr;
    }
    SegmentedPicker* picker(const char* name) const { return page->findChild<SegmentedPicker*>(name); }
    QString text(const char* name) const { return page->findChild<QLabel*>(name)->text(); }
    // Compares the whole text of a label, so a caption that differs by one character counts as not
    // shown.
    bool shows(const QString& line) const
    {
        for (auto* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page.get()) && label->text() == line)
                return true;
        return false;
    }

    // Members are built in this order and destroyed in reverse: the environment is there before
    // the model, controller and probe, and outlives them. The page comes last because it works
    // with the three above it.
    TestEnv env;
    Model model;
    ShelfLog shelf { nullptr };
    PreviewAccess probe;
    std::unique_ptr<QWidget> page;
};

// Matched in full by shows(), so a change to the page's wording has to be repeated here.
const QString segmentCaption = QStringLiteral(
    "Halte ein Symbol fünf Sekunden links oder rechts neben das Dock. Lass es los, sobald der Rahmen voll ist. Mit ⌥ "
    "ziehst du es sofort in ein eigenes Segment. Mit ⌘ ziehst du ganze Segmente. An den linken oder rechten "
    "Bildschirmrand ziehst du einzelne Symbole mit der rechten Maustaste.");

TEST_F(ShelfOptionsTest, WithNothingStoredTheDefaultsShow)
{
    build();
    EXPECT_EQ(picker("mode")->labels(), (QStringList { "Apple", "Revozo", "Delvane" }));
    EXPECT_EQ(picker("mode")->selected(), 0);
    EXPECT_EQ(picker("look")->labels(), (QStringList { "Classic Dock", "Segmented", "Taskbar" }));
    // Index 1 is "Segmented", which is why the segment caption is expected right below.
    EXPECT_EQ(picker("look")->selected(), 1);
    EXPECT_TRUE(shows(segmentCaption));
    EXPECT_EQ(picker("side")->labels(), (QStringList { "Links", "Rechts" }));
    EXPECT_EQ(picker("side")->selected(), 0);
    EXPECT_EQ(text("sizeText"), "52 pt");
    EXPECT_EQ(text("magnifyText"), "Aus");
    struct Case {
        const char* title;
        bool on;
    };
    // The five switches that start on are stored under negative keys, such as shelfNoCounts or
    // dockWidgetsOff. An absent key reads as false, and the switch shows the opposite.
    for (const Case& c : { Case { "Fensteranzahl ab zwei Fenstern", true },
             Case { "Aktives Fenster beim Klick minimieren", true }, Case { "Vorschaubilder bei kurzem Hover", true },
             Case { "Widgets für Apps und Plugins", true }, Case { "Hinweise im Dock ausklappen", true },
             Case { "Suche offen anpinnen", false }, Case { "Zusätzliche Animationen", false },
             Case { "Automatisch einklappen", false }, Case { "Auf allen Bildschirmen anzeigen", false } }) {
        QCheckBox* box = toggle(QString::fromUtf8(c.title));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.on) << c.title;
    }
    EXPECT_EQ(button("Alle Widgets einklappen"), nullptr);
}

TEST_F(ShelfOptionsTest, SizesShowAsWholeNumbers)
{
    build();
    struct Case {
        double size;
        double magnify;
        const char* sizeText;
        const char* magnifyText;
    };
    // Fractions are cut off, not rounded: 52.7 shows as 52 and 180.9 as 180. A magnification of
    // 100 or less reads "Aus", so 99.5 and 100 both do, while 101 is the first whole value shown
    // as a percentage.
    for (const Case& c : { Case { 52.7, 100, "52 pt", "Aus" }, Case { 96, 101, "96 pt", "101 %" },
             Case { 32.2, 99.5, "32 pt", "Aus" }, Case { 60, 180.9, "60 pt", "180 %" } }) {
        // The page is already open and no events are run before the labels are read, so it must
        // follow a stored change at once.
        DockPrefs::shelfSize.set(c.size);
        DockPrefs::shelfMagnify.set(c.magnify);
        EXPECT_EQ(text("sizeText"), c.sizeText) << c.size;
        EXPECT_EQ(text("magnifyText"), c.magnifyText) << c.magnify;
    }
}

TEST_F(ShelfOptionsTest, EachSwitchWritesItsKeyAndTellsTheDock)
{
    build();
    struct Case {
        const char* title;
        const char* key;
        const char* call;
    };
    // Nothing stored: each click stores true.
    for (const Case& c : { Case { "Automatisch einklappen", "shelfHide", "rebuild" },
             Case { "Auf allen Bildschirmen anzeigen", "shelfAll", "rebuild" },
             Case { "Fensteranzahl ab zwei Fenstern", "shelfNoCounts", "rebuild" },
             Case { "Vorschaubilder bei kurzem Hover", "shelfNoShots", "closePreview" },
             Case { "Aktives Fenster beim Klick minimieren", "shelfNoMinimize", "" },
             Case { "Zusätzliche Animationen", "dockExtraMotion", "" },
             Case { "Suche offen anpinnen", "shelfSearchPinned", "" } }) {
        SCOPED_TRACE(c.title);
        QCheckBox* box = toggle(QString::fromUtf8(c.title));
        ASSERT_NE(box, nullptr);
        // A switch that starts on goes off and sets its negative key; one that starts off goes on
        // and sets its positive key. Either way the stored value is true.
        box->click();
        // The optional tells a stored value from an absent one, so a switch that writes nothing
        // fails here.
        EXPECT_EQ(pref().optBoolean(QString::fromUtf8(c.key)), std::optional<bool>(true));
        // An empty call in the table means the dock must not be asked for anything. The first row
        // also covers build(), since nothing was taken from the log before it.
        EXPECT_EQ(shelf.take(), *c.call ? QStringList { c.call } : QStringList {});
    }
    EXPECT_TRUE(shelf.searchPinned());

    picker("side")->segment(1)->click();
    EXPECT_TRUE(DockPrefs::shelfRight.value());
    EXPECT_EQ(shelf.take(), QStringList { "rebuild" });
    // Clicking the side already chosen must not rebuild the dock a second time.
    picker("side")->segment(1)->click();
    EXPECT_EQ(shelf.take(), QStringList {});
}

TEST_F(ShelfOptionsTest, TheClassicLookHidesTheSegmentCaption)
{
    build();
    picker("look")->segment(0)->click();
    EXPECT_EQ(DockPrefs::shelfLook.value(), "Classic Dock");
    EXPECT_EQ(shelf.take(), QStringList { "rebuild" });
    EXPECT_EQ(picker("look")->selected(), 0);
    EXPECT_FALSE(shows(segmentCaption));
    picker("look")->segment(1)->click();
    EXPECT_TRUE(shows(segmentCaption));
}

TEST_F(ShelfOptionsTest, WidgetsOffEndTheNoticeAndDisableNotices)
{
    shelf.active = true;
    build();
    QCheckBox* notices = toggle(QStringLiteral("Hinweise im Dock ausklappen"));
    ASSERT_NE(notices, nullptr);
    EXPECT_TRUE(notices->isEnabled());
    // A widget opened for the moment; switching widgets off has to clear it as well as the stored
    // key.
    shelf.temporaryWidget = QStringLiteral("app:/usr/share/applications/editor.desktop");

    toggle(QStringLiteral("Widgets für Apps und Plugins"))->click();
    EXPECT_TRUE(DockPrefs::dockWidgetsOff.value());
    EXPECT_FALSE(notices->isEnabled());
    EXPECT_FALSE(shelf.temporaryWidget.has_value());
    // The list is compared in order: the notice ends first, then the stack closes.
    EXPECT_EQ(shelf.take(), (QStringList { "endNotice any now", "closeStack" }));

    // Switching back on makes the same two calls, so they belong to the change itself and not only
    // to turning widgets off.
    toggle(QStringLiteral("Widgets für Apps und Plugins"))->click();
    EXPECT_FALSE(DockPrefs::dockWidgetsOff.value());
    EXPECT_TRUE(notices->isEnabled());
    EXPECT_EQ(shelf.take(), (QStringList { "endNotice any now", "closeStack" }));

    notices->click();
    EXPECT_TRUE(DockPrefs::dockNoticesOff.value());
    // The notices switch ends a running notice but leaves an open stack alone.
    EXPECT_EQ(shelf.take(), QStringList { "endNotice any now" });
}

TEST_F(ShelfOptionsTest, FoldAllWidgetsShowsOnlyWhileWidgetsAreKeptOpen)
{
    build();
    EXPECT_EQ(button("Alle Widgets einklappen"), nullptr);
    // A stored empty list must count the same as nothing stored.
    DockPrefs::dockExpanded.set({});
    EXPECT_EQ(button("Alle Widgets einklappen"), nullptr);
    DockPrefs::dockExpanded.set({ QStringLiteral("chat"), QStringLiteral("quarn") });
    QPushButton* fold = button("Alle Widgets einklappen");
    ASSERT_NE(fold, nullptr);

    shelf.active = true;
    shelf.temporaryWidget = QStringLiteral("chat");
    fold->click();
    EXPECT_TRUE(DockPrefs::dockExpanded.value().isEmpty());
    EXPECT_FALSE(shelf.temporaryWidget.has_value());
    // Folding closes the stack without ending a notice, unlike the widgets switch.
    EXPECT_EQ(shelf.take(), QStringList { "closeStack" });
    EXPECT_EQ(button("Alle Widgets einklappen"), nullptr);
}

TEST_F(ShelfOptionsTest, TheModePickerWaitsWhileASwitchSettles)
{
    build();
    EXPECT_TRUE(picker("mode")->isEnabled());
    EXPECT_FALSE(page->findChild<QLabel*>("warning")->isVisibleTo(page.get()));
    // These are plain assignments that notify nobody; the page picks up both values when changed()
    // is emitted below.
    shelf.switching = true;
    shelf.warning = QStringLiteral("Dock konnte nicht angepasst werden.");
    Q_EMIT shelf.changed();
    EXPECT_FALSE(picker("mode")->isEnabled());
    EXPECT_TRUE(shows("Dock konnte nicht angepasst werden."));
    // The picker shows the mode in force.
    EXPECT_EQ(picker("mode")->selected(), 0);
}

// "Freigeben …" starts the probe's check itself: the request reaches the system
// and the row leaves "Zugriff wird geprüft …" with its answer.
TEST_F(ShelfOptionsTest, GrantStartsARealCheckAndTheRowFollowsIt)
{
    SimScreenCapture& capture = simScreenCapture();
    capture.setPreflight(false);
    // The second argument holds the answer back until finishPending(), which lets the test look at
    // the row while the check is still running.
    capture.setContentAnswer(0, true);
    build();
    EXPECT_TRUE(shows("Fenstervorschau prüfen"));
    EXPECT_TRUE(shows("Fensterwahl und direktes Diktat"));
    for (const char* title : { "Bedienungshilfen …", "Freigeben …", "Bildschirmaufnahme in macOS öffnen",
             "Aktuelle App im Finder zeigen", "Prüfen" })
        EXPECT_NE(button(title), nullptr) << title;

    // Taken after build(), so requests made while opening the page do not count towards the one
    // expected from the click.
    const int before = capture.contentRequests();
    button("Freigeben …")->click();
    drainEvents();
    EXPECT_EQ(capture.contentRequests(), before + 1);
    EXPECT_TRUE(shows("Zugriff wird geprüft …"));
    // Both buttons are locked while a check runs, so a second one cannot be started from the row.
    EXPECT_FALSE(button("Prüfen")->isEnabled());
    EXPECT_FALSE(button("Freigeben …")->isEnabled());

    capture.finishPending();
    drainEvents();
    // The preflight answer is still false, so the permission shown here comes from the content
    // request alone.
    EXPECT_TRUE(shows("Fenstervorschau erlaubt"));
    EXPECT_TRUE(shows(PreviewAccess::confirmedText()));
    EXPECT_EQ(button("Freigeben …"), nullptr);
    EXPECT_EQ(button("Bildschirmaufnahme in macOS öffnen"), nullptr);

    // "Prüfen" also reads the Accessibility access again.
    simAccessibility().setTrusted(true);
    capture.setContentAnswer(0);
    button("Prüfen")->click();
    drainEvents();
    EXPECT_TRUE(shows("Fensterwahl und Diktat erlaubt"));
    EXPECT_EQ(button("Bedienungshilfen …"), nullptr);
}

TEST_F(ShelfOptionsTest, PermissionButtonsOpenTheSettingsAndTheProgram)
{
    simScreenCapture().setPreflight(false);
    build();
    SimWorkspace& ws = simWorkspace();
    button("Bildschirmaufnahme in macOS öffnen")->click();
    button("Bedienungshilfen …")->click();
    button("Aktuelle App im Finder zeigen")->click();
    const QStringList calls = ws.calls();
    // The entries are read from the end, so earlier calls do no harm, but the three clicks must
    // keep their order. The assertion keeps the indexes below within the list.
    ASSERT_GE(calls.size(), 3);
    // The system settings' addresses are asked for as they stand (this machine's
    // workspace has no handler for them).
    EXPECT_TRUE(calls[calls.size() - 3].endsWith(
        "URL x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
    EXPECT_TRUE(calls[calls.size() - 2].endsWith(
        "URL x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    EXPECT_TRUE(calls.last().startsWith("reveal /")) << calls.last().toStdString();
}

TEST_F(ShelfOptionsTest, Screenshot)
{
    simScreenCapture().setPreflight(false);
    // Stored before the page opens so that the button for folding all widgets is in the picture.
    DockPrefs::dockExpanded.set({ QStringLiteral("chat") });
    build();
    // Replaces the fixed height from build() with the one the finished page asks for.
    page->resize(640, page->sizeHint().height());
    drainEvents();
    const QString shots = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    // Saving does not create missing folders. The picture is not compared with anything; the test
    // only needs it to be written.
    QDir().mkpath(shots);
    EXPECT_TRUE(page->grab().save(shots + "/ShelfOptionsTest.png"));
}

} // namespace
