// The settings page: its tabs, the general tab, folders, pictures and notices,
// on a launched application with sim services.
#include "shell/AppFixture.h"
#include "views/Screens.h"

#include "agents/ConversationBook.h"
#include "panel/Model.h"
#include "panel/Shortcut.h"
#include "panel/views/Card.h"
#include "panel/views/Controls.h"
#include "panel/views/Notices.h"
#include "panel/views/Panel.h"
#include "panel/views/Preferences.h"
#include "panel/views/SettingsForm.h"
#include "platform/sim/SimFileChooser.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimKeychain.h"
#include "platform/sim/SimScreens.h"
#include "plugins/Plugins.h"
#include "plugins/views/PluginOptions.h"
#include "tools/Tracker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include "support/RegistryReset.h"

#include <gtest/gtest.h>

namespace {
const ScreenInfo screen { "A", QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875) };

void setPlugin(const QString& id, bool on)
{
    editRegistry([&](Plugins::Tables& tables) {
        if (on) {
            PluginInfo info;
            info.id = id;
            info.name = id;
            tables.active.insert(id, info);
        } else {
            tables.active.remove(id);
        }
    });
}

template <class T> T* named(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

QPushButton* button(QWidget* root, const QString& text)
{
    for (QPushButton* candidate : root->findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

QCheckBox* toggle(QWidget* root, const QString& text)
{
    for (QCheckBox* candidate : root->findChildren<QCheckBox*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

QStringList rowPaths(QWidget* root)
{
    QStringList paths;
    for (QLabel* label : root->findChildren<QLabel*>(QStringLiteral("folderPath")))
        paths << label->text();
    return paths;
}
} // namespace

class PreferencesTest : public ::testing::Test, public AppFixture {
protected:
    void SetUp() override
    {
        setPlugin("dock", false);
        setPlugin("quarn", false);
        simScreens().setScreens({ screen });
        simScreens().setMouseLocation(QPointF(100, 100));
        launch();
        page = std::make_unique<Preferences>(*application->m);
        page->resize(670, 480);
        page->show();
        settle();
    }
    void TearDown() override
    {
        page.reset();
        setPlugin("dock", false);
        setPlugin("quarn", false);
    }
    void settle() { drainEvents(); }
    Model& m() { return *application->m; }
    void openTab(const QString& tab)
    {
        m().preferencesTab = tab;
        settle();
    }

    std::unique_ptr<Preferences> page;
};

TEST_F(PreferencesTest, DockSegmentOnlyWhileTheDockPluginIsActive)
{
    EXPECT_EQ(page->picker()->labels(),
        (QStringList { "Allgemein", "Hinweise", "Plugins", "Kalender", "Dateien", "Bilder" }));
    setPlugin("dock", true);
    m().announce();
    settle();
    EXPECT_EQ(page->picker()->labels(),
        (QStringList { "Allgemein", "Dock", "Hinweise", "Plugins", "Kalender", "Dateien", "Bilder" }));
    EXPECT_EQ(page->picker()->selected(), 0);
}

// The "Dock" tab shows the dock's own page with its blocks in order.
TEST_F(PreferencesTest, DockTabShowsTheDockPage)
{
    setPlugin("dock", true);
    m().announce();
    settle();
    openTab(QStringLiteral("Dock"));
    QStringList headings;
    for (FormSection* section : page->content()->findChildren<FormSection*>())
        if (section->isVisible())
            headings << section->title();
    EXPECT_EQ(headings,
        (QStringList { "Dock-Modus", "Delvane Dock", "Dynamisches Dock", "Schnellzugriff im Delvane-Dock",
            "Optionale macOS-Freigaben" }));
    saveScreenshot(*page, QStringLiteral("Dock"));
}

TEST_F(PreferencesTest, TabDispatch)
{
    struct Case {
        QString tab;
        QString shown;
        int selected;
    } cases[] = {
        { "Bilder", "Bilder", 5 },
        { "Unbekannt", "Allgemein", -1 },
        { "", "Allgemein", -1 },
        // The dock's page is chosen by the value alone, also with the plug-in off.
        { "Dock", "Dock", -1 },
        { "Allgemein", "Allgemein", 0 },
    };
    for (const Case& c : cases) {
        openTab(c.tab);
        EXPECT_EQ(page->shownTab(), c.shown) << c.tab.toStdString();
        EXPECT_EQ(page->picker()->selected(), c.selected) << c.tab.toStdString();
    }
    page->picker()->segment(1)->click(); // "Hinweise"
    settle();
    EXPECT_EQ(m().preferencesTab(), "Hinweise");
    EXPECT_NE(page->findChild<Notices*>(), nullptr);
}

TEST_F(PreferencesTest, ShortcutPicker)
{
    auto* picker = named<QComboBox>(page.get(), "shortcutPicker");
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->count(), 5);
    EXPECT_EQ(picker->itemText(0), "⌥ Leertaste");
    const int active = m().shortcut();
    const auto registered = simHotKeys().registered();

    // The choice that is already active does nothing at all.
    picker->activated(active);
    settle();
    EXPECT_EQ(simHotKeys().registered().size(), registered.size());
    EXPECT_EQ(simHotKeys().registered().first().id.id, registered.first().id.id);

    // A taken combination keeps the old one and shows the orange line.
    const int other = active == 2 ? 3 : 2;
    const Shortcut& choice = Shortcut::choices()[other];
    simHotKeys().setTaken(choice.keyCode, choice.modifiers);
    picker->setCurrentIndex(other);
    picker->activated(other);
    settle();
    EXPECT_EQ(m().shortcut(), active);
    EXPECT_EQ(picker->currentIndex(), active);
    auto* error = named<QLabel>(page.get(), "shortcutError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Tastenkürzel schon belegt. Bitte ein anderes auswählen.");

    // Another page's message is not shown here.
    m().settingsError = QString("Im macOS-Schlüsselbund gespeichert.");
    settle();
    EXPECT_FALSE(error->isVisible());
}

TEST_F(PreferencesTest, ConversationHistorySwitchWritesAndRemovesTheFile)
{
    QCheckBox* remember = toggle(page.get(), "CLI-Verlauf und Entwürfe lokal behalten");
    ASSERT_NE(remember, nullptr);
    EXPECT_FALSE(remember->isChecked());
    remember->click();
    EXPECT_TRUE(pref().boolean("rememberConversations"));
    EXPECT_TRUE(QFile::exists(ConversationBook::archive()));
    // Copies of files the book could not read go with it: the caption promises
    // that no history stays on the disk.
    const QString archive = ConversationBook::archive();
    for (const QString& copy : { archive + ".bad", archive + ".bad.3", archive + ".bad.9" }) {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[{\"profile\":\"geheim\"}]");
    }
    remember->click();
    EXPECT_FALSE(pref().boolean("rememberConversations", true));
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_EQ(
        QDir(QFileInfo(archive).absolutePath()).entryList({ "Conversations.json*" }, QDir::Files), QStringList {});
    remember->click(); // no file to remove: no error either way
    remember->click();
    EXPECT_FALSE(pref().boolean("rememberConversations", true));
}

TEST_F(PreferencesTest, CliFirstPickerOnlyWithQuarn)
{
    EXPECT_EQ(named<SegmentedPicker>(page.get(), "cliFirstPicker"), nullptr);
    pref().setBoolean("cliFirst", true);
    setPlugin("quarn", true);
    m().announce();
    settle();
    auto* cli = named<SegmentedPicker>(page.get(), "cliFirstPicker");
    ASSERT_NE(cli, nullptr);
    EXPECT_EQ(cli->selected(), 1);
    cli->segment(0)->click();
    EXPECT_FALSE(pref().boolean("cliFirst", true));
}

TEST_F(PreferencesTest, ClearingTheTimeHistoryAsksFirst)
{
    QPushButton* clear = named<QPushButton>(page.get(), "clearTimer");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Verlauf löschen (0)");
    EXPECT_FALSE(clear->isEnabled());

    m().tracker->history = { TimeRecord {}, TimeRecord {}, TimeRecord {} };
    m().announce();
    settle();
    EXPECT_EQ(clear->text(), "Verlauf löschen (3)");
    ASSERT_TRUE(clear->isEnabled());

    for (const char* answer : { "Abbrechen", "Verlauf löschen" }) {
        clear->click();
        QMessageBox* dialog = page->clearTimerDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->text(), "Alle gespeicherten Zeiten löschen?");
        QAbstractButton* choice = nullptr;
        for (QAbstractButton* b : dialog->buttons())
            if (b->text() == answer)
                choice = b;
        ASSERT_NE(choice, nullptr);
        choice->click();
        settle();
        EXPECT_EQ(m().tracker->history.size(), QString(answer) == "Abbrechen" ? 3 : 0) << answer;
    }
}

TEST_F(PreferencesTest, Folders)
{
    openTab("Dateien");
    EXPECT_EQ(rowPaths(page->content()), QStringList { home() + "/projects" });

    button(page->content(), "Entfernen")->click();
    settle();
    EXPECT_EQ(pref().optStringList("folders"), QStringList {}); // stored empty, not removed
    EXPECT_TRUE(rowPaths(page->content()).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !m().scanning(); }));

    pref().setStringList("folders", { "/z", "/b" });
    simFileChooser().setFolders(QStringList { "/a", "/b" });
    settle();
    button(page->content(), "Ordner hinzufügen …")->click();
    EXPECT_EQ(pref().stringList("folders"), (QStringList { "/a", "/b", "/z" }));
    // The dialog belongs to the window of the page, so it shows above it.
    EXPECT_EQ(simFileChooser().lastRequest().title, "Ordner hinzufügen");
    EXPECT_EQ(simFileChooser().lastRequest().over, page->window());
    // The rebuild runs and keeps both buttons off until it is done (its end is
    // handed back through the event loop, which has not run yet).
    EXPECT_TRUE(m().scanning());
    for (QPushButton* b : page->content()->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !m().scanning(); }));
    settle();
    EXPECT_TRUE(button(page->content(), "Ordner hinzufügen …")->isEnabled());

    // The same path twice goes in one press.
    pref().setStringList("folders", { "/a", "/b", "/a" });
    settle();
    button(page->content(), "Entfernen")->click();
    EXPECT_EQ(pref().stringList("folders"), QStringList { "/b" });
    ASSERT_TRUE(waitUntil([&] { return !m().scanning(); }));

    // A cancelled chooser changes nothing.
    simFileChooser().setFolders(std::nullopt);
    settle();
    button(page->content(), "Ordner hinzufügen …")->click();
    EXPECT_EQ(pref().stringList("folders"), QStringList { "/b" });
}

// A long path keeps its start and its folder's name, cut in the middle; the whole
// path is in the tip, and the button beside it keeps its size.
TEST_F(PreferencesTest, FolderPathsAreShortenedInTheMiddle)
{
    const QString deep = QStringLiteral("/home/anna/Dokumente/Projekte/2024/Kundenaufträge und Angebote/Nordwest/"
                                        "Archiv der abgeschlossenen Vorgänge/Delvane-Planung");
    pref().setStringList("folders", { deep, "/srv/kurz" });
    openTab("Dateien");
    saveScreenshot(*page);
    QList<LinesLabel*> paths = page->content()->findChildren<LinesLabel*>(QStringLiteral("folderPath"));
    ASSERT_EQ(paths.size(), 2);
    if (paths[0]->text() != deep)
        std::swap(paths[0], paths[1]);
    const QStringList shown = paths[0]->shownLines();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("/home/anna"))) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().endsWith(QStringLiteral("/Delvane-Planung"))) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("…")));
    EXPECT_EQ(shownTip(paths[0]->toolTip()), deep);
    EXPECT_EQ(paths[1]->shownLines(), QStringList { "/srv/kurz" });
    for (QPushButton* remove : page->content()->findChildren<QPushButton*>())
        EXPECT_GE(remove->width(), remove->sizeHint().width()) << remove->text().toStdString();
}

// The image model's field is as wide as the row allows: its whole value shows.
TEST_F(PreferencesTest, ImageModelFieldShowsItsWholeValue)
{
    for (const QString& value :
        { QStringLiteral("gemini-3.1-flash-image"), QStringLiteral("gemini-3.1-flash-image-preview-2025-05-14") }) {
        pref().setString("model", value);
        m().preferencesTab = QStringLiteral("Allgemein");
        settle();
        openTab("Bilder");
        auto* field = named<QLineEdit>(page->content(), "imageModel");
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->text(), value);
        // What the field has for text: its width less its frame and the margins it keeps.
        const int room = field->width() - 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field)
            - field->textMargins().left() - field->textMargins().right() - 4;
        EXPECT_GE(room, field->fontMetrics().horizontalAdvance(value)) << value.toStdString();
    }
    saveScreenshot(*page);
}

TEST_F(PreferencesTest, GeminiKeySave)
{
    openTab("Bilder");
    auto* key = named<QLineEdit>(page->content(), "geminiKey");
    auto* store = named<QPushButton>(page->content(), "saveKey");
    auto* message = named<QLabel>(page->content(), "settingsMessage");
    ASSERT_TRUE(key && store && message);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(store->isEnabled());

    struct Case {
        QString typed;
        std::optional<int> failure; // status the keychain answers
        QString message;
        QString stored; // what the keychain holds afterwards
        bool cleared;
    } cases[] = {
        { "a b", std::nullopt, "Bitte Schlüssel ohne Leerzeichen und Umbrüche einfügen.", "", false },
        { "   ", std::nullopt, "Bitte Schlüssel ohne Leerzeichen und Umbrüche einfügen.", "", false },
        { "geheim\n", std::nullopt, "Im macOS-Schlüsselbund gespeichert.", "geheim", true },
        { "neu", -61, "Schlüsselbund-Fehler -61", "geheim", false },
    };
    for (const Case& c : cases) {
        key->setText(c.typed);
        ASSERT_TRUE(store->isEnabled()) << c.typed.toStdString(); // spaces count as text
        if (c.failure)
            simKeychain().failNext(SimKeychain::Operation::Update, *c.failure);
        store->click();
        ASSERT_TRUE(waitUntil([&] { return !page->saving(); }));
        settle();
        EXPECT_EQ(m().settingsError(), c.message) << c.typed.toStdString();
        EXPECT_EQ(message->text(), c.message);
        EXPECT_EQ(key->text().isEmpty(), c.cleared) << c.typed.toStdString();
        std::optional<QByteArray> held;
        simKeychain().copy(QStringLiteral("ttziq.jjhikmt.youk"), QStringLiteral("gemini"), held);
        EXPECT_EQ(QString::fromUtf8(held.value_or(QByteArray())), c.stored) << c.typed.toStdString();
    }
}

TEST_F(PreferencesTest, KeyIsStoredOffTheMainThreadWithTheButtonOff)
{
    openTab("Bilder");
    auto* key = named<QLineEdit>(page->content(), "geminiKey");
    auto* store = named<QPushButton>(page->content(), "saveKey");
    key->setText("abc");
    store->click();
    // The click returns before the keychain answered: the button waits, disabled.
    EXPECT_TRUE(page->saving());
    EXPECT_FALSE(store->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !page->saving(); }));
    settle();
    EXPECT_EQ(m().settingsError(), "Im macOS-Schlüsselbund gespeichert.");
}

TEST_F(PreferencesTest, InvertedSwitches)
{
    struct Case {
        QString tab;
        QString title;
        QString key;
    } cases[] = {
        { "Bilder", "Bilder automatisch öffnen", "noOpen" },
        { "Hinweise", "Aufträge · Ergebnisse und Fehler", "jobsMute" },
    };
    for (const Case& c : cases) {
        openTab(c.tab);
        QCheckBox* box = toggle(page->content(), c.title);
        ASSERT_NE(box, nullptr) << c.title.toStdString();
        EXPECT_TRUE(box->isChecked()); // on by default: the "off" flag is false
        box->click();
        EXPECT_TRUE(pref().boolean(c.key));
        box->click();
        EXPECT_FALSE(pref().boolean(c.key, true));
    }
}

// The picture tab's model field and the "/generate" page share one setting.
TEST_F(PreferencesTest, ImageModelFieldWritesTheModelTheGeneratePageShows)
{
    openTab("Bilder");
    auto* field = named<QLineEdit>(page->content(), "imageModel");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "gemini-3.1-flash-image");
    field->setFocus();
    field->selectAll();
    for (const QChar c : QStringLiteral("imagen-4")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
    EXPECT_EQ(pref().string("model"), "imagen-4");

    m().reset("generate", false, std::nullopt);
    QStringList subs;
    for (const Row& row : m().rows())
        if (row.title == "Image · Nano Banana")
            subs << row.sub;
    EXPECT_EQ(subs, QStringList { "imagen-4" });
}

TEST_F(PreferencesTest, CornersStoreAndRestack)
{
    openTab("Hinweise");
    auto* notices = page->findChild<Notices*>();
    ASSERT_NE(notices, nullptr);
    EXPECT_TRUE(notices->cornerButton("br")->isChecked());
    EXPECT_EQ(notices->cornerButton("tl")->accessibleName(), "Oben links");

    application->toast("Vorher", "info");
    notices->cornerButton("tl")->click();
    EXPECT_EQ(pref().string("toastCorner"), "tl");
    EXPECT_TRUE(notices->cornerButton("tl")->isChecked());
    EXPECT_FALSE(notices->cornerButton("br")->isChecked());
    ASSERT_EQ(application->cards.size(), 1);
    EXPECT_EQ(application->cards.first()->panel->pos(), QPoint(18, 43)); // moved at once

    pref().setString("toastCorner", "mitte");
    settle();
    for (const char* corner : { "tl", "tr", "bl", "br" })
        EXPECT_FALSE(notices->cornerButton(corner)->isChecked()) << corner;
}

TEST_F(PreferencesTest, TestToastFiveTimesLeavesFourCards)
{
    openTab("Hinweise");
    QPushButton* test = button(page->content(), "Hinweis testen");
    ASSERT_NE(test, nullptr);
    for (int i = 0; i < 5; ++i)
        test->click();
    ASSERT_EQ(application->cards.size(), 4);
    for (Card* card : application->cards) {
        EXPECT_EQ(card->title, "Delvane");
        EXPECT_EQ(card->info, "Hier erscheinen deine Hinweise.");
    }
}

TEST_F(PreferencesTest, DurationPickerShowsOnlyTheOfferedValues)
{
    openTab("Hinweise");
    auto* duration = named<QComboBox>(page->content(), "toastSeconds");
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(duration->currentText(), "20 Sekunden");
    pref().setInteger("toastSeconds", 15);
    EXPECT_EQ(duration->currentIndex(), -1);
    duration->activated(4);
    EXPECT_EQ(pref().integer("toastSeconds"), 60);
}

TEST_F(PreferencesTest, TheSettingsRouteShowsThePage)
{
    m().go("settings");
    drainEvents();
    application->panel->show();
    drainEvents();
    EXPECT_NE(application->panel->findChild<Preferences*>(), nullptr);
}

TEST_F(PreferencesTest, PluginsTabShowsThePluginList)
{
    openTab("Plugins");
    EXPECT_NE(page->findChild<PluginOptions*>(), nullptr);
}

// The "Kalender" tab: switching the calendar on reads the folder, each calendar
// gets its switch, and switching one off takes its meetings away.
TEST_F(PreferencesTest, CalendarTabSwitchesCalendars)
{
    const QString folder = env.path("Termine");
    QDir().mkpath(folder);
    const QDateTime soon = QDateTime::currentDateTime().addSecs(3600);
    QFile file(folder + "/arbeit.ics");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nX-WR-CALNAME:Arbeit\r\nBEGIN:VEVENT\r\n"
               "UID:x\r\nSUMMARY:Planung\r\nDTSTART:"
        + soon.toUTC().toString("yyyyMMdd'T'HHmmss'Z'").toLatin1()
        + "\r\nDTEND:" + soon.addSecs(1800).toUTC().toString("yyyyMMdd'T'HHmmss'Z'").toLatin1()
        + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    file.close();

    pref().setString("calendarFolder", env.path("fehlt"));
    openTab("Kalender");
    QCheckBox* local = toggle(page->content(), "Kalender aus dem Kalenderordner");
    ASSERT_NE(local, nullptr);
    local->click();
    settle();
    EXPECT_FALSE(pref().boolean("calendar")) << "the folder is missing";
    EXPECT_FALSE(local->isChecked());
    QLabel* message = named<QLabel>(page->content(), "calendarMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().startsWith("Kalenderordner")) << message->text().toStdString();

    QLineEdit* path = named<QLineEdit>(page->content(), "calendarFolder");
    ASSERT_NE(path, nullptr);
    path->selectAll();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, folder);
    QCoreApplication::sendEvent(path, &typed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(path, &enter);
    EXPECT_EQ(pref().string("calendarFolder"), folder);
    m().settingsError = QString();
    local->click();
    settle();
    EXPECT_TRUE(pref().boolean("calendar"));
    EXPECT_TRUE(local->isChecked());
    ASSERT_EQ(m().meetings().size(), 1);
    EXPECT_EQ(m().meetings()[0].title, "Planung");
    QCheckBox* arbeit = toggle(page->content(), "Termine · Arbeit");
    ASSERT_NE(arbeit, nullptr);
    EXPECT_TRUE(arbeit->isChecked());
    saveScreenshot(*page, "Kalender");

    arbeit->click();
    settle();
    EXPECT_TRUE(m().meetings().isEmpty());
    EXPECT_EQ(pref().stringList("hiddenCalendars"), QStringList { "arbeit.ics" });
    arbeit = toggle(page->content(), "Termine · Arbeit");
    ASSERT_NE(arbeit, nullptr);
    EXPECT_FALSE(arbeit->isChecked());

    local->click();
    settle();
    EXPECT_FALSE(pref().boolean("calendar"));
    EXPECT_EQ(toggle(page->content(), "Termine · Arbeit"), nullptr);
    EXPECT_EQ(m().calendarText(), "Kalender verbinden");
}
