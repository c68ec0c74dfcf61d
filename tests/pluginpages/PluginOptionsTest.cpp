#include "PagesFixture.h"
#include "platform/sim/SimWorkspace.h"

#include "panel/views/Controls.h"
#include "plugins/views/PluginOptions.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

class PluginOptionsTest : public PagesTest {
protected:
    std::unique_ptr<PluginOptions> page()
    {
        auto options = std::make_unique<PluginOptions>(*model);
        options->resize(640, 500);
        options->show();
        settle();
        return options;
    }

    static QList<QWidget*> rows(PluginOptions& options)
    {
        return options.findChildren<QWidget*>(QStringLiteral("pluginRow"));
    }
    static QStringList rowIDs(PluginOptions& options)
    {
        QStringList ids;
        for (QWidget* row : rows(options))
            ids << row->property("pluginId").toString();
        return ids;
    }
    static QWidget* rowOf(PluginOptions& options, const QString& id)
    {
        for (QWidget* row : rows(options))
            if (row->property("pluginId").toString() == id)
                return row;
        return nullptr;
    }
    static QString header(PluginOptions& options)
    {
        return options.findChild<QLabel*>(QStringLiteral("header"))->text();
    }
    // A press and release of the left button at `at` (coordinates of `widget`).
    static void click(QWidget* widget, const QPoint& at)
    {
        const QPointF global = widget->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(widget, &release);
    }
    static bool moreLine(PluginOptions& options)
    {
        return texts(&options).contains(QStringLiteral("Mehr Treffer über die Suche eingrenzen."));
    }
};

TEST_F(PluginOptionsTest, DrawsAtMostSixtyRowsAndAsksToNarrowTheSearch)
{
    struct Case {
        int matching;
        int rows;
        bool hint;
    };
    for (const Case& c : { Case { 61, 60, true }, Case { 60, 60, false } }) {
        SCOPED_TRACE(c.matching);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        for (int index = 0; index < c.matching; ++index) {
            const QString id = QStringLiteral("treffer-%1").arg(index, 2, 10, QLatin1Char('0'));
            writePlugin(folder(), id, linkPlugin(id, "Treffer", { "go" }));
        }
        // One that the search leaves out.
        writePlugin(folder(), "anders", linkPlugin("anders", "Anders", { "go" }));
        plugins().reload();
        ASSERT_EQ(plugins().installed().size(), c.matching + 1) << plugins().issues().join("\n").toStdString();

        auto options = page();
        options->setNeedle(QStringLiteral("treffer"));
        settle();
        EXPECT_EQ(rows(*options).size(), c.rows);
        EXPECT_EQ(header(*options), QStringLiteral("Meine Plugins · %1").arg(c.matching));
        EXPECT_EQ(moreLine(*options), c.hint);
    }
}

TEST_F(PluginOptionsTest, SearchFindsKeywordsCommandsAndTheIdInAnyCase)
{
    writePlugin(
        folder(), "wetter", linkPlugin("wetter", "Vorhersage", { "forecast" }, { { "keywords", "regen sonne" } }));
    writePlugin(folder(), "notiz", linkPlugin("notiz", "Notizen", { "note" }));
    plugins().reload();
    auto options = page();

    struct Case {
        QString needle;
        QStringList found;
    };
    const Case cases[] = {
        { "", { "notiz", "wetter" } },
        { "sonne", { "wetter" } },
        { "/forecast", { "wetter" } },
        { "WETTER", { "wetter" } },
        { "vorhersage", { "wetter" } },
        { "/sonne", {} },
        { "/note", { "notiz" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle.toStdString());
        options->setNeedle(c.needle);
        settle();
        EXPECT_EQ(rowIDs(*options), c.found);
        EXPECT_EQ(texts(options.get()).contains(QStringLiteral("Keine passenden Plugins")), c.found.isEmpty());
    }
}

TEST_F(PluginOptionsTest, StoreListsTheCatalogueThenTheInstalledBuiltInsAndKnownIds)
{
    writePlugin(catalogue(), "zettel", linkPlugin("zettel", "Zettel", { "zettel" }));
    writePlugin(catalogue(), "abend", linkPlugin("abend", "abend", { "abend" }));
    writePlugin(folder(), "handbuch", linkPlugin("handbuch", "Handbuch", { "handbuch" }));
    writePlugin(folder(), "eigenes", linkPlugin("eigenes", "Eigenes", { "eigenes" }));
    plugins().reload();
    model->storeOpen = true;
    auto options = page();

    // Catalogue by name (upper case first), then the installed "handbuch"; the
    // installed plug-in of no known id shows only in "Installiert".
    EXPECT_EQ(rowIDs(*options), (QStringList { "zettel", "abend", "handbuch" }));
    EXPECT_EQ(header(*options), QStringLiteral("Mit dieser Version kompatibel · 3"));
    EXPECT_EQ(options->findChild<QLineEdit*>("needle")->placeholderText(), QStringLiteral("Im Store suchen"));
    EXPECT_NE(button(options.get(), QStringLiteral("Web ↗")), nullptr);
    EXPECT_EQ(button(options.get(), QStringLiteral("Ordner")), nullptr);
    EXPECT_NE(button(rowOf(*options, "zettel"), QStringLiteral("Installieren")), nullptr);
    EXPECT_NE(button(rowOf(*options, "handbuch"), QStringLiteral("Öffnen")), nullptr);

    // The segmented control switches the model's view.
    button(options.get(), QStringLiteral("Installiert"))->click();
    settle();
    EXPECT_FALSE(model->storeOpen());
    EXPECT_EQ(rowIDs(*options), (QStringList { "eigenes", "handbuch" }));
    EXPECT_EQ(
        options->findChild<QLineEdit*>("needle")->placeholderText(), QStringLiteral("Plugins und Befehle suchen"));
    EXPECT_EQ(button(options.get(), QStringLiteral("Web ↗")), nullptr);
    EXPECT_NE(button(options.get(), QStringLiteral("Neu laden")), nullptr);
}

TEST_F(PluginOptionsTest, InstallingThenActivatingAndOpening)
{
    writePlugin(catalogue(), "word-count", linkPlugin("word-count", "Wörter", { "files" }));
    writePlugin(catalogue(), "zettel", linkPlugin("zettel", "Zettel", { "zettel" }));
    model->storeOpen = true;
    auto options = page();
    ASSERT_EQ(rowIDs(*options), (QStringList { "word-count", "zettel" }));

    // Installed, an entry keeps its row while the store shows, with the buttons of
    // an installed plug-in, also one of no known id.
    button(rowOf(*options, "zettel"), QStringLiteral("Installieren"))->click();
    settle();
    EXPECT_TRUE(QFileInfo(folder() + "/zettel.delvane/plugin.json").isFile());
    EXPECT_TRUE(active("zettel"));
    EXPECT_EQ(rowIDs(*options), (QStringList { "word-count", "zettel" }));
    EXPECT_NE(button(rowOf(*options, "zettel"), QStringLiteral("Öffnen")), nullptr);

    button(rowOf(*options, "word-count"), QStringLiteral("Installieren"))->click();
    settle();
    EXPECT_TRUE(active("word-count"));
    EXPECT_EQ(rowIDs(*options), (QStringList { "word-count", "zettel" }));
    EXPECT_EQ(options->problem(), QString());
    QWidget* row = rowOf(*options, "word-count");
    ASSERT_NE(row, nullptr);
    EXPECT_NE(button(row, QStringLiteral("Öffnen")), nullptr);
    // "files" is a built-in route, so the command's key is prefixed.
    EXPECT_EQ(row->findChild<LineLabel*>("commands")->text(), QStringLiteral("/word-count:files"));

    // Switched off in "Installiert", the store offers "Aktivieren".
    model->storeOpen = false;
    settle();
    auto* toggle = rowOf(*options, "word-count")->findChild<QCheckBox*>("switch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    settle();
    EXPECT_FALSE(active("word-count"));
    EXPECT_TRUE(plugins().store().stringList("disabledPlugins").contains("word-count"));
    EXPECT_FALSE(rowOf(*options, "word-count")->findChild<QCheckBox*>("switch")->isChecked());

    // Shown anew, the store lists the catalogue, then the installed known ids.
    model->storeOpen = true;
    settle();
    EXPECT_EQ(rowIDs(*options), QStringList { "word-count" });
    button(rowOf(*options, "word-count"), QStringLiteral("Aktivieren"))->click();
    settle();
    EXPECT_TRUE(active("word-count"));
    ASSERT_NE(button(rowOf(*options, "word-count"), QStringLiteral("Öffnen")), nullptr);

    // "Öffnen" runs the first command: a link command hides the panel and opens its link.
    shell.calls.clear();
    button(rowOf(*options, "word-count"), QStringLiteral("Öffnen"))->click();
    settle();
    EXPECT_TRUE(shell.calls.contains("hide"));
    EXPECT_TRUE(simWorkspace().calls().contains("openURL https://example.org/files"));
}

// A click on "Installieren" leaves the row where it was: the next click at the
// same place reaches the plug-in just installed, not the entry that moved up.
TEST_F(PluginOptionsTest, AnInstalledEntryKeepsItsRowUnderThePointer)
{
    writePlugin(catalogue(), "handbuch", linkPlugin("handbuch", "Handbuch", { "handbuch" }));
    writePlugin(catalogue(), "word-count", linkPlugin("word-count", "Wörter", { "woerter" }));
    writePlugin(catalogue(), "zettel", linkPlugin("zettel", "Zettel", { "zettel" }));
    model->storeOpen = true;
    auto options = page();
    ASSERT_EQ(rowIDs(*options), (QStringList { "handbuch", "word-count", "zettel" }));

    QAbstractButton* install = button(rowOf(*options, "handbuch"), QStringLiteral("Installieren"));
    const QPoint where = install->mapTo(options.get(), install->rect().center());
    click(install, install->rect().center());
    settle();
    ASSERT_TRUE(active("handbuch"));
    EXPECT_EQ(rowIDs(*options), (QStringList { "handbuch", "word-count", "zettel" }));

    QWidget* under = options->childAt(where);
    ASSERT_NE(under, nullptr);
    QWidget* row = under;
    while (row && row->objectName() != QStringLiteral("pluginRow"))
        row = row->parentWidget();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("pluginId").toString(), QStringLiteral("handbuch"));
    click(under, under->mapFrom(options.get(), where));
    settle();
    EXPECT_TRUE(simWorkspace().calls().contains("openURL https://example.org/handbuch"));
    EXPECT_FALSE(QFileInfo(folder() + "/word-count.delvane").exists()) << "the click reached another entry";
}

TEST_F(PluginOptionsTest, ARefusedCopyIsTakenAwayAndSaysWhyInGerman)
{
    QJsonObject plain { { "links", QJsonObject { { "go", "http://example.org/go" } } } };
    writePlugin(catalogue(), "kaputt", linkPlugin("kaputt", "Kaputt", { "go" }, plain));
    writePlugin(catalogue(), "heil", linkPlugin("heil", "Heil", { "heil" }));
    model->storeOpen = true;
    auto options = page();

    const QString refusal = QStringLiteral("„Kaputt“ wurde nicht installiert: Nur HTTPS-Links erlaubt");
    // A second attempt meets no leftover folder: it is refused for the same reason.
    for (int attempt = 0; attempt < 2; ++attempt) {
        button(rowOf(*options, "kaputt"), QStringLiteral("Installieren"))->click();
        settle();
        EXPECT_FALSE(active("kaputt"));
        EXPECT_EQ(options->problem(), refusal);
        EXPECT_EQ(texts(options.get()).count(refusal), 1);
        EXPECT_TRUE(plugins().issues().isEmpty()) << "no refused copy is left for the reload";
        // Not installed, so the catalogue still offers it.
        EXPECT_NE(rowOf(*options, "kaputt"), nullptr);
    }

    // A successful install clears the problem.
    button(rowOf(*options, "heil"), QStringLiteral("Installieren"))->click();
    settle();
    EXPECT_TRUE(active("heil"));
    EXPECT_EQ(options->problem(), QString());
    EXPECT_FALSE(options->findChild<QLabel*>("problem")->isVisibleTo(options.get()));
}

TEST_F(PluginOptionsTest, InstallingWhatIsNotACatalogueEntryIsRefused)
{
    writePlugin(folder(), "notiz", linkPlugin("notiz", "Notizen", { "note" }));
    plugins().reload();
    auto options = page();
    ASSERT_EQ(plugins().installed().size(), 1);

    options->install(plugins().installed().first());
    EXPECT_EQ(options->problem(), QStringLiteral("Kein Katalogeintrag"));
    settle();
    EXPECT_TRUE(texts(options.get()).contains(QStringLiteral("Kein Katalogeintrag")));
}

TEST_F(PluginOptionsTest, GearOnlyForConfigurablePluginsAndItOpensTheSettingsPage)
{
    shipped("clipboard");
    QJsonObject settings { { "settings",
        QJsonArray { QJsonObject { { "key", "farbe" }, { "title", "Farbe" }, { "type", "text" } } } } };
    writePlugin(folder(), "bunt", linkPlugin("bunt", "Bunt", { "bunt" }, settings));
    writePlugin(folder(), "schlicht", linkPlugin("schlicht", "Schlicht", { "schlicht" }));
    writePlugin(folder(), "fett", linkPlugin("fett", "<b>Fett</b>", { "fett" }, settings));
    plugins().reload();
    ASSERT_TRUE(active("clipboard")) << plugins().issues().join("\n").toStdString();
    auto options = page();

    EXPECT_EQ(rowOf(*options, "schlicht")->findChild<QAbstractButton*>("gear"), nullptr);
    auto* builtIn = rowOf(*options, "clipboard")->findChild<QAbstractButton*>("gear");
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(builtIn->toolTip(), QStringLiteral("Zwischenablage konfigurieren"));
    EXPECT_EQ(builtIn->accessibleName(), QStringLiteral("Einstellungen für Zwischenablage"));

    // A name that looks like markup stays literal text, in the row and in the help.
    QWidget* fett = rowOf(*options, "fett");
    EXPECT_EQ(fett->findChild<QLabel*>("name")->textFormat(), Qt::PlainText);
    const QString help = fett->findChild<QAbstractButton*>("gear")->toolTip();
    EXPECT_TRUE(help.contains("&lt;b&gt;Fett&lt;/b&gt; konfigurieren")) << help.toStdString();

    model->go(QStringLiteral("apps"));
    rowOf(*options, "bunt")->findChild<QAbstractButton*>("gear")->click();
    EXPECT_EQ(model->route(), QStringLiteral("pluginSettings"));
    EXPECT_EQ(model->pageParam, QStringLiteral("bunt"));
    EXPECT_EQ(model->pageTitle, QStringLiteral("Bunt"));
    EXPECT_EQ(model->title(), QStringLiteral("Bunt"));
    ASSERT_FALSE(model->history().isEmpty());
    EXPECT_EQ(model->history().last().route, QStringLiteral("apps"));
}

TEST_F(PluginOptionsTest, FolderAndWebOpenThroughTheWorkspaceAfterHidingThePanel)
{
    auto options = page();
    button(options.get(), QStringLiteral("Ordner"))->click();
    EXPECT_EQ(shell.calls, QStringList { "hide" });
    EXPECT_EQ(simWorkspace().calls(), QStringList { "openFile " + plugins().folder });

    shell.calls.clear();
    simWorkspace().clearCalls();
    model->storeOpen = true;
    settle();
    button(options.get(), QStringLiteral("Web ↗"))->click();
    EXPECT_EQ(shell.calls, QStringList { "hide" });
    EXPECT_EQ(simWorkspace().calls(), QStringList { "openURL " + PluginOptions::webCatalogue() });
    EXPECT_TRUE(PluginOptions::webCatalogue().startsWith("https://"));
    EXPECT_TRUE(PluginOptions::webCatalogue().endsWith("/plugins/"));
}

TEST_F(PluginOptionsTest, ReloadListsAFolderAddedByHandOrItsIssue)
{
    auto options = page();
    EXPECT_EQ(header(*options), QStringLiteral("Meine Plugins · 0"));
    writePlugin(folder(), "hand", linkPlugin("hand", "Hand", { "hand" }));
    writePlugin(folder(), "schief", linkPlugin("Schief", "Schief", { "schief" }));

    button(options.get(), QStringLiteral("Neu laden"))->click();
    // The folder is read in the background; the page lists what it found then.
    ASSERT_TRUE(waitUntil([&] { return rowIDs(*options) == QStringList { "hand" }; }));
    settle();
    EXPECT_TRUE(texts(options.get()).contains(QStringLiteral("schief.delvane · ID doppelt oder Manifest ungültig")));
}

TEST_F(PluginOptionsTest, CommandLineShowsPrefixedKeysWhereCommandsClash)
{
    writePlugin(folder(), "eins", linkPlugin("eins", "Eins", { "los", "solo" }));
    writePlugin(folder(), "zwei", linkPlugin("zwei", "Zwei", { "los" }));
    plugins().reload();
    auto options = page();
    EXPECT_EQ(rowOf(*options, "eins")->findChild<LineLabel*>("commands")->text(), QStringLiteral("/eins:los  /solo"));
    EXPECT_EQ(rowOf(*options, "zwei")->findChild<LineLabel*>("commands")->text(), QStringLiteral("/zwei:los"));
}

} // namespace

namespace {

class BuiltInSwitchTest : public PagesTest { };

TEST_F(BuiltInSwitchTest, SwitchingABuiltInOffKeepsItsRowWithTheSwitchOff)
{
    shipped("clipboard");
    plugins().reload();
    ASSERT_TRUE(active("clipboard")) << plugins().issues().join("\n").toStdString();
    PluginOptions options(*model);
    options.show();
    settle();

    auto row = [&options] {
        for (QWidget* candidate : options.findChildren<QWidget*>(QStringLiteral("pluginRow")))
            if (candidate->property("pluginId") == QStringLiteral("clipboard"))
                return candidate;
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_NE(row(), nullptr);
    row()->findChild<QCheckBox*>("switch")->click();
    settle();
    EXPECT_FALSE(active("clipboard"));
    EXPECT_FALSE(plugins().commandFor("clip"));
    ASSERT_NE(row(), nullptr);
    EXPECT_FALSE(row()->findChild<QCheckBox*>("switch")->isChecked());
    // Still installed and configurable: the gear stays.
    EXPECT_NE(row()->findChild<QAbstractButton*>("gear"), nullptr);

    row()->findChild<QCheckBox*>("switch")->click();
    settle();
    EXPECT_TRUE(active("clipboard"));
    EXPECT_TRUE(row()->findChild<QCheckBox*>("switch")->isChecked());
}

} // namespace
