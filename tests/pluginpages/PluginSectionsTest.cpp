#include "PagesFixture.h"
#include "views/Screens.h"

#include "dock/DockPrefs.h"
#include "panel/views/Controls.h"
#include "panel/views/SettingsForm.h"
#include "plugins/views/PluginSections.h"
#include "tiling/TilingPrefs.h"
#include "voice/VoiceSettings.h"

#include <QCheckBox>
#include <QSpinBox>

namespace {

class PluginSectionsTest : public PagesTest {
protected:
    std::unique_ptr<QWidget> section(const QString& id)
    {
        PluginInfo plugin;
        plugin.id = id;
        plugin.name = id;
        std::unique_ptr<QWidget> view(PluginSections::options(plugin, *model, nullptr));
        if (view) {
            view->show();
            settle();
        }
        return view;
    }

    static QString markedVoiceChoice(QWidget* view)
    {
        QString marked;
        for (const QString& choice : VoiceSettings::choices()) {
            auto* choiceButton = button<PlainButton>(view, choice);
            if (choiceButton && choiceButton->symbol() == QStringLiteral("checkmark.circle.fill"))
                marked += choice;
            else if (!choiceButton || choiceButton->symbol() != QStringLiteral("circle"))
                marked += QStringLiteral("?") + choice;
        }
        return marked;
    }
};

TEST_F(PluginSectionsTest, ClipboardButtonFollowsClipRecord)
{
    auto view = section(QStringLiteral("clipboard"));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(button(view.get(), QStringLiteral("Verlauf aktivieren")), nullptr);
    EXPECT_TRUE(
        texts(view.get())
            .contains(QStringLiteral("Bis zu 24 Einträge im Arbeitsspeicher. Kann vertrauliche Daten enthalten.")));

    pref().setBoolean(QStringLiteral("clipRecord"), true);
    EXPECT_NE(button(view.get(), QStringLiteral("Verlauf ausschalten und leeren")), nullptr);
    pref().setBoolean(QStringLiteral("clipRecord"), false);
    EXPECT_NE(button(view.get(), QStringLiteral("Verlauf aktivieren")), nullptr);

    // A freshly built section reads the stored value.
    pref().setBoolean(QStringLiteral("clipRecord"), true);
    auto again = section(QStringLiteral("clipboard"));
    EXPECT_NE(button(again.get(), QStringLiteral("Verlauf ausschalten und leeren")), nullptr);
}

TEST_F(PluginSectionsTest, VoiceChoiceRoundTripsThroughTheSettings)
{
    struct Case {
        std::optional<QString> stored;
        QString marked;
    };
    for (const Case& c : { Case { std::nullopt, "Clean" }, Case { QStringLiteral("Original"), "Original" },
             Case { QStringLiteral("smart"), "Clean" }, Case { QStringLiteral("Smart"), "Smart" } }) {
        SCOPED_TRACE(c.stored.value_or("<missing>").toStdString());
        if (c.stored)
            pref().setString(QStringLiteral("voiceProcessing"), *c.stored);
        else
            pref().remove(QStringLiteral("voiceProcessing"));
        auto view = section(QStringLiteral("voice"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(markedVoiceChoice(view.get()), c.marked);
    }

    pref().remove(QStringLiteral("voiceProcessing"));
    auto view = section(QStringLiteral("voice"));
    int changes = 0;
    QObject::connect(model.get(), &Model::changed, view.get(), [&changes] { ++changes; });
    button(view.get(), QStringLiteral("Smart"))->click();
    EXPECT_EQ(pref().string(QStringLiteral("voiceProcessing")), QStringLiteral("Smart"));
    EXPECT_EQ(markedVoiceChoice(view.get()), QStringLiteral("Smart"));
    EXPECT_GE(changes, 1);
    button(view.get(), QStringLiteral("Original"))->click();
    EXPECT_EQ(pref().string(QStringLiteral("voiceProcessing")), QStringLiteral("Original"));
    EXPECT_EQ(markedVoiceChoice(view.get()), QStringLiteral("Original"));
}

TEST_F(PluginSectionsTest, VoiceButtonOpensTheDictationPage)
{
    auto view = section(QStringLiteral("voice"));
    button(view.get(), QStringLiteral("Mikrofon, Sprache und Tastenkürzel"))->click();
    EXPECT_EQ(model->route(), QStringLiteral("voice"));
}

TEST_F(PluginSectionsTest, QuarnSwitchSharesCliFirstAndTheButtonOpensTheNoticesTab)
{
    auto view = section(QStringLiteral("quarn"));
    ASSERT_NE(view, nullptr);
    auto* cliFirst = button<QCheckBox>(view.get(), QStringLiteral("CLI-Profile zuerst anzeigen"));
    ASSERT_NE(cliFirst, nullptr);
    EXPECT_FALSE(cliFirst->isChecked());

    cliFirst->click();
    EXPECT_TRUE(pref().boolean(QStringLiteral("cliFirst")));
    // A change made elsewhere (the "Allgemein" tab) shows here.
    pref().setBoolean(QStringLiteral("cliFirst"), false);
    EXPECT_FALSE(cliFirst->isChecked());

    button(view.get(), QStringLiteral("Hinweise anpassen"))->click();
    EXPECT_EQ(model->preferencesTab(), QStringLiteral("Hinweise"));
    EXPECT_EQ(model->route(), QStringLiteral("settings"));
}

TEST_F(PluginSectionsTest, QuarnNoticeSettingsAreBoundToTheirKeys)
{
    auto view = section(QStringLiteral("quarn"));
    ASSERT_NE(view, nullptr);
    auto* notices = view->findChild<QWidget*>(QStringLiteral("QuarnNoticeSettings"));
    ASSERT_NE(notices, nullptr);
    auto* questions = button<QCheckBox>(notices, QStringLiteral("Quarn · Rückfragen im Dock"));
    auto* reply = notices->findChild<SegmentedPicker*>(QStringLiteral("quarnReply"));
    ASSERT_NE(questions, nullptr);
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(questions->isChecked()) << "\"mute\" missing: the questions show";
    pref().setBoolean(QStringLiteral("mute"), true);
    EXPECT_FALSE(questions->isChecked());
    reply->segment(1)->click(); // "Quarn"
    EXPECT_TRUE(pref().boolean(QStringLiteral("quarnReplyExternal")));
}

TEST_F(PluginSectionsTest, TilingSectionIsTheTilingViewOfTheModelsSession)
{
    auto view = section(QStringLiteral("tiling"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("TilingOptions"));
    // The session of the model's tool hub offers to start.
    EXPECT_NE(button(view.get(), QStringLiteral("Anordnen")), nullptr);

    // Each switch writes its key; the "off" flags show on while they are false.
    struct Case {
        const char* title;
        const char* key;
        bool inverted;
    };
    for (const Case& c : { Case { "Arbeitsbereichsleiste", "tilingBarOff", true },
             Case { "Fokus kurz hervorheben", "tilingNoGlow", true },
             Case { "Globale Tastenkürzel im aktiven Layout", "tilingKeysOff", true },
             Case { "Spalten animieren", "tilingNoMotion", true },
             Case { "⌥ + horizontal auf dem Trackpad scrollen", "tilingSwipe", false },
             Case { "Lokale CLI erlauben", "tilingCLI", false } }) {
        SCOPED_TRACE(c.title);
        auto* toggle = button<QCheckBox>(view.get(), QString::fromUtf8(c.title));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->isChecked(), c.inverted);
        // Nothing stored: an "off" flag's switch is on, the others are off, so one
        // click stores true either way.
        toggle->click();
        EXPECT_EQ(pref().optBoolean(QString::fromUtf8(c.key)), std::optional<bool>(true));
    }

    auto* gap = view->findChild<QSpinBox*>(QStringLiteral("gap"));
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->value(), 12);
    gap->setValue(20);
    EXPECT_EQ(pref().integer(QStringLiteral("tilingGap")), 20);
    // A fraction from a control is rounded, not cut.
    TilingPrefs::tilingGap.set(20.6);
    EXPECT_EQ(pref().integer(QStringLiteral("tilingGap")), 21);
}

TEST_F(PluginSectionsTest, DockSettingsKeepTheirTypesAndDefaults)
{
    // The dock's view reads the sizes as numbers with fractions.
    EXPECT_EQ(DockPrefs::shelfSize.value(), 52);
    EXPECT_EQ(DockPrefs::shelfMagnify.value(), 100);
    DockPrefs::shelfMagnify.set(140.5);
    EXPECT_DOUBLE_EQ(pref().number(QStringLiteral("shelfMagnify")), 140.5);
    for (const Setting<bool>* flag : { &DockPrefs::dockNoticesOff, &DockPrefs::dockWidgetsOff, &DockPrefs::shelfRight,
             &DockPrefs::dockExtraMotion, &DockPrefs::shelfAll, &DockPrefs::shelfHide, &DockPrefs::shelfNoCounts,
             &DockPrefs::shelfNoShots, &DockPrefs::shelfNoMinimize })
        EXPECT_FALSE(flag->value()) << flag->key.toStdString();
}

// The "dock" plug-in's section is the dock's own settings page.
TEST_F(PluginSectionsTest, DockSectionIsTheDockPage)
{
    auto view = section(QStringLiteral("dock"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(texts(view.get()).contains(QStringLiteral("Dock-Modus")));
    view->resize(600, view->sizeHint().height());
    saveScreenshot(*view, QStringLiteral("dock"));
}

TEST_F(PluginSectionsTest, SlackSectionHoldsItsThreeViewsInOrder)
{
    auto view = section(QStringLiteral("slack"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->property("title").toString(), QStringLiteral("Slack"));
    QStringList order;
    for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->objectName().startsWith("Slack") || child->objectName() == "CheckSlack")
            order << child->objectName();
    EXPECT_EQ(order, (QStringList { "SlackOptions", "CheckSlack", "SlackSetup" }));
    auto* setup = view->findChild<QWidget*>("SlackSetup");
    EXPECT_EQ(setup->minimumHeight(), 70);
    EXPECT_EQ(setup->maximumHeight(), 70);
    view->resize(600, view->sizeHint().height());
    saveScreenshot(*view);
}

TEST_F(PluginSectionsTest, OtherIdsHaveNoSection)
{
    for (const QString& id : { QStringLiteral("canvas"), QStringLiteral("week-progress"), QStringLiteral("Voice") })
        EXPECT_EQ(section(id), nullptr) << id.toStdString();
}

} // namespace
