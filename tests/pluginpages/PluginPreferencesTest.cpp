#include "PagesFixture.h"
#include "views/Screens.h"

#include "base/TextFold.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/MainView.h"
#include "plugins/views/PluginPreferences.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>

namespace {

// A script plug-in with one setting of each type.
QByteArray settingsPlugin(const QByteArray& padding = {})
{
    const QJsonArray settings {
        QJsonObject { { "key", "name" }, { "title", "Name" }, { "type", "text" }, { "defaultValue", "Anna" } },
        QJsonObject { { "key", "laut" }, { "title", "Laut" }, { "type", "toggle" } },
        QJsonObject {
            { "key", "lang" }, { "title", "Sprache" }, { "type", "choice" }, { "choices", QJsonArray { "DE", "EN" } } },
    };
    const QJsonObject object { { "api", 2 }, { "id", "gruss" }, { "name", "Gruß" },
        { "commands", QJsonArray { "hallo" } }, { "settings", settings } };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + padding;
}

class PluginPreferencesTest : public PagesTest {
protected:
    void install(const QByteArray& manifest = settingsPlugin())
    {
        writePlugin(folder(), "gruss", manifest, { { "main.js", "const plugin=definePlugin({run:()=>''})" } });
        plugins().reload();
        ASSERT_TRUE(active("gruss")) << plugins().issues().join("\n").toStdString();
    }

    std::unique_ptr<PluginPreferences> open(const QString& id = QStringLiteral("gruss"))
    {
        model->reset(QStringLiteral("pluginSettings"), true, std::nullopt);
        model->pageParam = id;
        auto page = std::make_unique<PluginPreferences>(*model);
        page->resize(600, 500);
        page->show();
        settle();
        return page;
    }

    QString key() const
    {
        for (const PluginInfo& plugin : plugins().installed())
            if (plugin.id == QStringLiteral("gruss"))
                return plugin.settingsKey();
        return {};
    }
    Defaults::StringMap stored() const { return pref().stringMap(key()); }

    static QLineEdit* text(PluginPreferences& page) { return page.findChild<QLineEdit*>("setting.name"); }
    static QCheckBox* toggle(PluginPreferences& page) { return page.findChild<QCheckBox*>("setting.laut"); }
    static QComboBox* picker(PluginPreferences& page) { return page.findChild<QComboBox*>("setting.lang"); }
};

TEST_F(PluginPreferencesTest, ControlsShowFallbacksAndTheFirstChangeWritesEveryKey)
{
    install();
    auto page = open();
    ASSERT_NE(text(*page), nullptr);
    EXPECT_EQ(text(*page)->text(), QStringLiteral("Anna"));
    EXPECT_FALSE(toggle(*page)->isChecked());
    EXPECT_EQ(picker(*page)->currentText(), QStringLiteral("DE"));
    EXPECT_EQ(toggle(*page)->text(), QStringLiteral("Laut"));
    EXPECT_TRUE(texts(page.get()).contains(QStringLiteral("Einstellungen")));
    EXPECT_FALSE(pref().contains(key()));

    toggle(*page)->click();
    EXPECT_EQ(stored(), (Defaults::StringMap { { "name", "Anna" }, { "laut", "true" }, { "lang", "DE" } }));

    picker(*page)->setCurrentIndex(1);
    Q_EMIT picker(*page)->activated(1);
    EXPECT_EQ(stored().value("lang"), QStringLiteral("EN"));

    text(*page)->selectAll();
    text(*page)->insert(QStringLiteral("Bo"));
    EXPECT_EQ(stored().value("name"), QStringLiteral("Bo"));
}

TEST_F(PluginPreferencesTest, ValuesAreKeptPerRevision)
{
    install();
    {
        auto page = open();
        text(*page)->selectAll();
        text(*page)->insert(QStringLiteral("Carla"));
    }
    const QString oldKey = key();
    ASSERT_EQ(pref().stringMap(oldKey).value("name"), QStringLiteral("Carla"));

    // The same manifest with one more space is another revision: it starts from the defaults.
    install(settingsPlugin(" "));
    ASSERT_NE(key(), oldKey);
    auto page = open();
    EXPECT_EQ(text(*page)->text(), QStringLiteral("Anna"));
    text(*page)->selectAll();
    text(*page)->insert(QStringLiteral("Dora"));
    EXPECT_EQ(stored().value("name"), QStringLiteral("Dora"));
    // The earlier revision's values stay as they were.
    EXPECT_EQ(pref().stringMap(oldKey).value("name"), QStringLiteral("Carla"));
}

TEST_F(PluginPreferencesTest, ReloadToANewRevisionWhileShownWritesUnderTheNewKey)
{
    install();
    auto page = open();
    text(*page)->selectAll();
    text(*page)->insert(QStringLiteral("Carla"));
    const QString oldKey = key();

    writePlugin(folder(), "gruss", settingsPlugin(" "));
    bool followed = false;
    model->reloadPlugins(std::nullopt, false, [&] { followed = true; });
    ASSERT_TRUE(waitUntil([&] { return followed; }));
    settle();
    ASSERT_NE(key(), oldKey);
    EXPECT_EQ(text(*page)->text(), QStringLiteral("Anna"));
    toggle(*page)->click();
    EXPECT_EQ(stored(), (Defaults::StringMap { { "name", "Anna" }, { "laut", "true" }, { "lang", "DE" } }));
    EXPECT_EQ(pref().stringMap(oldKey).value("name"), QStringLiteral("Carla"));
}

TEST_F(PluginPreferencesTest, LongTextIsCutToFiveHundredCharacters)
{
    install();
    auto page = open();
    // Each "é" is two code units (e + combining acute) but one character.
    QString pasted;
    for (int index = 0; index < 600; ++index)
        pasted += QStringLiteral("e\u0301");
    QGuiApplication::clipboard()->setText(pasted);
    text(*page)->selectAll();
    text(*page)->paste();

    const QString kept = stored().value("name");
    EXPECT_EQ(graphemeCount(kept), 500);
    EXPECT_EQ(kept, pasted.left(1000));
    EXPECT_EQ(text(*page)->text(), kept);
}

TEST_F(PluginPreferencesTest, RestoringDefaultsRemovesTheEntryUntilTheNextChange)
{
    install();
    auto page = open();
    toggle(*page)->click();
    picker(*page)->setCurrentIndex(1);
    Q_EMIT picker(*page)->activated(1);
    ASSERT_TRUE(pref().contains(key()));

    button(page.get(), QStringLiteral("Standardwerte wiederherstellen"))->click();
    EXPECT_FALSE(pref().contains(key()));
    EXPECT_FALSE(toggle(*page)->isChecked());
    EXPECT_EQ(picker(*page)->currentText(), QStringLiteral("DE"));
    EXPECT_EQ(text(*page)->text(), QStringLiteral("Anna"));
    settle();
    EXPECT_FALSE(pref().contains(key()));

    text(*page)->selectAll();
    text(*page)->insert(QStringLiteral("Eva"));
    EXPECT_EQ(stored(), (Defaults::StringMap { { "name", "Eva" }, { "laut", "false" }, { "lang", "DE" } }));
}

TEST_F(PluginPreferencesTest, StoredValuesShowAsTheyAre)
{
    install();
    pref().setStringMap(key(), { { "name", "Zed" }, { "laut", "TRUE" }, { "lang", "FR" }, { "alt", "x" } });
    auto page = open();
    EXPECT_EQ(text(*page)->text(), QStringLiteral("Zed"));
    EXPECT_FALSE(toggle(*page)->isChecked()); // only exactly "true" is on
    EXPECT_EQ(picker(*page)->currentIndex(), -1); // no item for a value that is no choice
    EXPECT_EQ(page->values(), (QMap<QString, QString> { { "name", "Zed" }, { "laut", "TRUE" }, { "lang", "FR" } }));

    toggle(*page)->click();
    // The key no setting declares is dropped by the first write.
    EXPECT_EQ(stored(), (Defaults::StringMap { { "name", "Zed" }, { "laut", "true" }, { "lang", "FR" } }));
}

TEST_F(PluginPreferencesTest, InactivePluginOffersActivationAndTheValuesAreReady)
{
    install();
    pref().setStringMap(key(), { { "name", "Fritz" } });
    model->reloadPlugins(QStringLiteral("gruss"), false);
    auto page = open();
    EXPECT_EQ(text(*page), nullptr);
    QAbstractButton* activate = button(page.get(), QStringLiteral("Plugin aktivieren"));
    ASSERT_NE(activate, nullptr);

    activate->click();
    settle();
    EXPECT_TRUE(active("gruss"));
    EXPECT_EQ(button(page.get(), QStringLiteral("Plugin aktivieren")), nullptr);
    ASSERT_NE(text(*page), nullptr);
    EXPECT_EQ(text(*page)->text(), QStringLiteral("Fritz"));
}

TEST_F(PluginPreferencesTest, UnknownIdShowsOnlyTheNotice)
{
    install();
    auto page = open(QStringLiteral("weg"));
    EXPECT_EQ(texts(page.get()), QStringList { "Plugin nicht installiert." });
    EXPECT_TRUE(page->findChildren<QAbstractButton*>().isEmpty());
    EXPECT_TRUE(page->values().isEmpty());
}

TEST_F(PluginPreferencesTest, PluginWithoutSettingsOrSectionShowsAnEmptyForm)
{
    writePlugin(folder(), "leer", linkPlugin("leer", "Leer", { "leer" }));
    plugins().reload();
    auto page = open(QStringLiteral("leer"));
    EXPECT_TRUE(texts(page.get()).isEmpty());
    EXPECT_TRUE(page->findChildren<QAbstractButton*>().isEmpty());
}

TEST_F(PluginPreferencesTest, BuiltInSectionComesBeforeTheDeclaredSettings)
{
    shipped("voice");
    plugins().reload();
    ASSERT_TRUE(active("voice")) << plugins().issues().join("\n").toStdString();
    // A manifest of the build cannot be changed, so the declared settings are
    // given to the registry's entry directly.
    PluginSetting loud;
    loud.key = "laut";
    loud.title = "Laut";
    loud.type = "toggle";
    editRegistry([&](Plugins::Tables& tables) { tables.installed.first().settings = QList<PluginSetting> { loud }; });

    auto page = open(QStringLiteral("voice"));
    const QStringList shown = texts(page.get());
    ASSERT_TRUE(shown.contains("Diktat"));
    ASSERT_TRUE(shown.contains("Einstellungen"));
    QWidget* section = nullptr;
    QWidget* settings = page->findChild<QWidget*>("settings");
    for (QWidget* group : page->findChildren<QWidget*>("group"))
        if (group->property("title").toString() == QStringLiteral("Diktat"))
            section = group;
    ASSERT_NE(section, nullptr);
    ASSERT_NE(settings, nullptr);
    EXPECT_LT(section->mapTo(page.get(), QPoint()).y(), settings->mapTo(page.get(), QPoint()).y());
}

TEST_F(PluginPreferencesTest, AnotherPluginsPageStartsFromItsOwnValues)
{
    install();
    writePlugin(folder(), "zweit",
        linkPlugin("zweit", "Zweit", { "zweit" },
            { { "settings",
                QJsonArray { QJsonObject { { "key", "name" }, { "title", "Name" }, { "type", "text" } } } } }));
    plugins().reload();
    EmbeddedViews::provide(QStringLiteral("PluginPreferences"), {});
    PluginPreferences::provide();

    model->reset(QStringLiteral("pluginSettings"), true, std::nullopt);
    model->pageParam = QStringLiteral("gruss");
    std::unique_ptr<QWidget> first(EmbeddedViews::make(QStringLiteral("PluginPreferences"), *model, "gruss", nullptr));
    auto* firstPage = qobject_cast<PluginPreferences*>(first.get());
    ASSERT_NE(firstPage, nullptr);
    text(*firstPage)->selectAll();
    text(*firstPage)->insert(QStringLiteral("Gundula"));
    first.reset();

    model->back();
    model->reset(QStringLiteral("pluginSettings"), true, std::nullopt);
    model->pageParam = QStringLiteral("zweit");
    std::unique_ptr<QWidget> second(EmbeddedViews::make(QStringLiteral("PluginPreferences"), *model, "zweit", nullptr));
    auto* secondPage = qobject_cast<PluginPreferences*>(second.get());
    ASSERT_NE(secondPage, nullptr);
    EXPECT_EQ(text(*secondPage)->text(), QString());
}

TEST_F(PluginPreferencesTest, OpeningThePageRemembersWhereTheUserCameFrom)
{
    install();
    model->go(QStringLiteral("apps"));
    openPluginSettings(*model, plugins().installed().first());
    EXPECT_EQ(model->route(), QStringLiteral("pluginSettings"));
    EXPECT_EQ(model->pageParam, QStringLiteral("gruss"));
    EXPECT_EQ(model->title(), QStringLiteral("Gruß"));
    EXPECT_FALSE(model->normal());
    model->back();
    EXPECT_EQ(model->route(), QStringLiteral("apps"));
}

TEST_F(PluginPreferencesTest, PanelShowsThePageOfTheOpenedPlugin)
{
    install();
    PluginPreferences::provide();
    MainView view(*model);
    view.show();
    settle();
    openPluginSettings(*model, plugins().installed().first());
    settle();
    view.refresh();
    settle();
    auto* page = view.findChild<PluginPreferences*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisibleTo(&view));
    ASSERT_NE(text(*page), nullptr);
    EXPECT_EQ(text(*page)->text(), QStringLiteral("Anna"));
}

} // namespace

// A manifest's titles show as they are written: an "&" in a switch's title is no
// mnemonic, the label of another setting keeps its marks.
TEST_F(PluginPreferencesTest, ManifestTitlesArePlainText)
{
    const QJsonArray settings {
        QJsonObject { { "key", "laut" }, { "title", "Laut & <b>deutlich</b>" }, { "type", "toggle" } },
        QJsonObject { { "key", "name" }, { "title", "Name & <i>Titel</i>" }, { "type", "text" } },
    };
    const QJsonObject object { { "api", 2 }, { "id", "gruss" }, { "name", "Gruß" },
        { "commands", QJsonArray { "hallo" } }, { "settings", settings } };
    install(QJsonDocument(object).toJson(QJsonDocument::Compact));
    auto page = open();
    ASSERT_NE(toggle(*page), nullptr);
    EXPECT_EQ(shownTitle(toggle(*page)->text()), QStringLiteral("Laut & <b>deutlich</b>"));
    EXPECT_TRUE(QKeySequence::mnemonic(toggle(*page)->text()).isEmpty());
    EXPECT_TRUE(texts(page.get()).contains(QStringLiteral("Name & <i>Titel</i>")));
}
