// A typed settings key: its default, the store's type rule, and where it is kept.
#include "base/Setting.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/PanelPrefs.h"
#include "support/TestEnv.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Each type reads its default while the key is missing or holds another type, and
// writes the store's own type (what a reader by key text sees).
TEST(Setting, EachTypeWithItsDefaultAndTheStoresTypeRule)
{
    TestEnv env;
    const Setting<bool> flag { "flag", true };
    const Setting<qint64> count { "count", 12 };
    const Setting<double> ratio { "ratio", 0.5 };
    const Setting<QString> name { "name", "br" };
    const Setting<QStringList> list { "list", QStringList { "a" } };
    const Setting<QMap<QString, QString>> map { "map", QMap<QString, QString> { { "k", "v" } } };
    const Setting<QByteArray> blob { "blob", QByteArray("x") };

    EXPECT_TRUE(flag.value());
    EXPECT_EQ(count.value(), 12);
    EXPECT_DOUBLE_EQ(ratio.value(), 0.5);
    EXPECT_EQ(name.value(), "br");
    EXPECT_EQ(list.value(), QStringList { "a" });
    EXPECT_EQ(map.value().value("k"), "v");
    EXPECT_EQ(blob.value(), "x");

    // Another type under each key: still the default, and nothing counts as stored.
    pref().setString("flag", "yes");
    pref().setNumber("count", 3.5); // a number, but no whole one
    pref().setString("ratio", "0.7");
    pref().setInteger("name", 4);
    pref().setString("list", "a");
    pref().setStringList("map", { "k" });
    pref().setString("blob", "x");
    EXPECT_TRUE(flag.value());
    EXPECT_FALSE(flag.stored().has_value());
    EXPECT_EQ(count.value(), 12);
    EXPECT_DOUBLE_EQ(ratio.value(), 0.5);
    EXPECT_EQ(name.value(), "br");
    EXPECT_EQ(list.value(), QStringList { "a" });
    EXPECT_EQ(map.value().value("k"), "v");
    EXPECT_EQ(blob.value(), "x");
    EXPECT_TRUE(flag.present()); // something is there, of another type

    flag.set(false);
    count.set(0);
    ratio.set(2.25);
    name.set("");
    list.set({});
    map.set({});
    blob.set(QByteArray("\x00\xff", 2));
    EXPECT_EQ(pref().optBoolean("flag"), false);
    EXPECT_EQ(pref().optInteger("count"), 0);
    EXPECT_EQ(pref().optNumber("ratio"), 2.25);
    EXPECT_EQ(pref().optString("name"), "");
    EXPECT_EQ(pref().optStringList("list"), QStringList {});
    EXPECT_EQ(pref().optStringMap("map"), (QMap<QString, QString> {}));
    EXPECT_EQ(pref().optData("blob"), QByteArray("\x00\xff", 2));
    // Stored empty values are values, not the default.
    EXPECT_EQ(name.value(), "");
    EXPECT_TRUE(list.value().isEmpty());

    count.remove();
    EXPECT_FALSE(count.present());
    EXPECT_EQ(count.value(), 12);
}

TEST(Setting, AnotherStoreLeavesTheStandardOneAlone)
{
    TestEnv env;
    Defaults suite(env.path("suite.json"));
    const Setting<QStringList> ids { "disabledPlugins" };
    ids.set(suite, { "clipboard" });
    EXPECT_EQ(ids.value(suite), QStringList { "clipboard" });
    EXPECT_FALSE(ids.present());
    EXPECT_TRUE(ids.value().isEmpty());
    ids.remove(suite);
    EXPECT_FALSE(ids.present(suite));
}

TEST(Setting, ADefaultKnownOnlyWhenRead)
{
    TestEnv env;
    EXPECT_EQ(PanelPrefs::folders.value(), QStringList { env.home() + "/projects" });
    setHome(env.path("elsewhere"));
    EXPECT_EQ(PanelPrefs::folders.value(), QStringList { env.path("elsewhere") + "/projects" });
    setHome(env.home());
    pref().setStringList("folders", {});
    EXPECT_TRUE(PanelPrefs::folders.value().isEmpty());
}

TEST(Setting, RawValuesAsTheyAreStored)
{
    TestEnv env;
    const Setting<QJsonValue> history { "timeHistory" };
    EXPECT_FALSE(history.stored().has_value());
    EXPECT_TRUE(history.value().isNull());
    pref().setString("timeHistory", "[]");
    EXPECT_EQ(history.value(), QJsonValue("[]"));
    pref().setStringList("timeHistory", { "a" });
    EXPECT_EQ(history.value(), QJsonValue(QJsonArray { "a" }));
}

} // namespace
