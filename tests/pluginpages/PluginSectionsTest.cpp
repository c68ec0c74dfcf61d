#include "PagesFixture.h"
#include "views/Screens.h"

#include "agents/QuarnNoticeSettings.h"
#include "dock/ShelfOptions.h"
#include "mail/MailSettings.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "plugins/views/PluginSections.h"
#include "tiling/TilingOptions.h"
#include "tools/QuickTools.h"
#include "voice/VoiceSettings.h"

#include <QCheckBox>

namespace {

class PluginSectionsTest : public PagesTest {
protected:
    ~PluginSectionsTest() override
    {
        TilingOptions::provide({});
        ShelfOptions::provide({});
        MailSettings::provide({});
        QuarnNoticeSettings::provide({});
    }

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

TEST_F(PluginSectionsTest, QuarnNoticeSettingsAreHandedTheirKeys)
{
    QuarnNoticeFields handed;
    QuarnNoticeSettings::provide([&handed](const QuarnNoticeFields& fields, QWidget* parent) {
        handed = fields;
        auto* view = new QWidget(parent);
        view->setObjectName(QStringLiteral("QuarnNoticeSettings"));
        return view;
    });
    auto view = section(QStringLiteral("quarn"));
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("QuarnNoticeSettings")), nullptr);
    EXPECT_EQ(handed.mute.key, QStringLiteral("mute"));
    EXPECT_EQ(handed.external.key, QStringLiteral("quarnReplyExternal"));
    EXPECT_FALSE(handed.mute.value());
    pref().setBoolean(QStringLiteral("mute"), true);
    EXPECT_TRUE(handed.mute.value());
    handed.external.set(true);
    EXPECT_TRUE(pref().boolean(QStringLiteral("quarnReplyExternal")));
}

TEST_F(PluginSectionsTest, TilingViewGetsTheSessionTheModelAndItsBoundKeys)
{

    TilingOptionsFields handed;
    TilingOptions::provide([&handed](const TilingOptionsFields& fields, QWidget* parent) {
        handed = fields;
        return new QWidget(parent);
    });
    ASSERT_NE(section(QStringLiteral("tiling")), nullptr);
    EXPECT_EQ(handed.session, model->features->tiling.get());
    EXPECT_EQ(handed.m, model.get());
    const QStringList keys { handed.barOff.key, handed.glowOff.key, handed.keysOff.key, handed.noMotion.key,
        handed.cli.key, handed.swipe.key };
    EXPECT_EQ(keys,
        (QStringList {
            "tilingBarOff", "tilingNoGlow", "tilingKeysOff", "tilingNoMotion", "tilingCLI", "tilingSwipe" }));
    EXPECT_EQ(handed.gap.key, QStringLiteral("tilingGap"));
    EXPECT_EQ(handed.gap.value(), 12);
    handed.gap.set(20.4);
    EXPECT_EQ(pref().integer(QStringLiteral("tilingGap")), 20);
    EXPECT_EQ(handed.gap.value(), 20);
}

TEST_F(PluginSectionsTest, DockViewGetsItsBoundKeysAndDefaults)
{
    ShelfOptionsFields handed;
    ShelfOptions::provide([&handed](const ShelfOptionsFields& fields, QWidget* parent) {
        handed = fields;
        return new QWidget(parent);
    });
    ASSERT_NE(section(QStringLiteral("dock")), nullptr);
    const QStringList keys { handed.noticesOff.key, handed.widgetsOff.key, handed.right.key, handed.extraMotion.key,
        handed.all.key, handed.hide.key, handed.noCounts.key, handed.noShots.key, handed.noMinimize.key };
    EXPECT_EQ(keys,
        (QStringList { "dockNoticesOff", "dockWidgetsOff", "shelfRight", "dockExtraMotion", "shelfAll", "shelfHide",
            "shelfNoCounts", "shelfNoShots", "shelfNoMinimize" }));
    EXPECT_EQ(handed.size.key, QStringLiteral("shelfSize"));
    EXPECT_EQ(handed.size.value(), 52);
    EXPECT_EQ(handed.magnify.key, QStringLiteral("shelfMagnify"));
    EXPECT_EQ(handed.magnify.value(), 100);
    handed.magnify.set(140.5);
    EXPECT_DOUBLE_EQ(pref().number(QStringLiteral("shelfMagnify")), 140.5);
    EXPECT_NE(handed.capture, nullptr);
}

// Until their views are built, the dock's and the mail's sections say so.
TEST_F(PluginSectionsTest, SectionsOfFeaturesNotBuiltYetSaySo)
{
    struct Case {
        const char* id;
        const char* line;
    };
    for (const Case& c : { Case { "dock", "Das eigene Dock ist in dieser Version von Delvane noch nicht eingebaut." },
             Case { "email", "Das Mail-Postfach ist in dieser Version von Delvane noch nicht eingebaut." } }) {
        auto view = section(QString::fromLatin1(c.id));
        ASSERT_NE(view, nullptr) << c.id;
        EXPECT_TRUE(texts(view.get()).contains(QString::fromUtf8(c.line))) << c.id;
        view->resize(600, view->sizeHint().height());
        saveScreenshot(*view, QString::fromLatin1(c.id));
    }
}

TEST_F(PluginSectionsTest, MailViewGetsTheModelAndItsInbox)
{
    MailSettingsFields handed;
    MailSettings::provide([&handed](const MailSettingsFields& fields, QWidget* parent) {
        handed = fields;
        return new QWidget(parent);
    });
    ASSERT_NE(section(QStringLiteral("email")), nullptr);
    EXPECT_EQ(handed.m, model.get());
    EXPECT_EQ(handed.mail, model->mail.get());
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
}

TEST_F(PluginSectionsTest, OtherIdsHaveNoSection)
{
    for (const QString& id : { QStringLiteral("canvas"), QStringLiteral("week-progress"), QStringLiteral("Voice") })
        EXPECT_EQ(section(id), nullptr) << id.toStdString();
}

} // namespace
