#include "base/Defaults.h"
#include "base/Globals.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(Defaults, TypesSurviveAReload)
{
    TestEnv env;
    const QString file = env.path("settings/test.json");
    {
        Defaults store(file);
        store.setBoolean("flag", true);
        store.setInteger("count", 12);
        store.setNumber("ratio", 0.5);
        store.setString("name", "Grüße");
        store.setStringList("list", { "a", "b" });
        store.setStringMap("map", { { "k", "v" } });
        store.setData("blob", QByteArray("\x00\x01\xff", 3));
    }
    Defaults store(file);
    EXPECT_TRUE(store.boolean("flag"));
    EXPECT_EQ(store.integer("count"), 12);
    EXPECT_DOUBLE_EQ(store.number("ratio"), 0.5);
    EXPECT_EQ(store.string("name"), "Grüße");
    EXPECT_EQ(store.stringList("list"), QStringList({ "a", "b" }));
    EXPECT_EQ(store.stringMap("map").value("k"), "v");
    EXPECT_EQ(store.data("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, 0);
}

TEST(Defaults, WrongTypeCountsAsMissing)
{
    TestEnv env;
    Defaults& store = pref();
    store.setString("toastSeconds", "abc");
    EXPECT_EQ(store.integer("toastSeconds", 12), 12);
    store.setNumber("toastSeconds", 3.5);
    EXPECT_EQ(store.integer("toastSeconds", 12), 12); // not an integer
    EXPECT_DOUBLE_EQ(store.number("toastSeconds", 12), 3.5);
    store.setStringList("folders", { "x" });
    EXPECT_EQ(store.string("folders", "fallback"), "fallback");
    store.setData("blob", "x");
    EXPECT_FALSE(store.optStringMap("blob").has_value()); // data is not a map
    EXPECT_EQ(store.boolean("missing", true), true);
    store.remove("folders");
    EXPECT_FALSE(store.contains("folders"));
}

TEST(Defaults, SuitesAreSeparateFilesAndCanBeRemoved)
{
    TestEnv env;
    auto suite = Defaults::suite("local.delvane.test.X");
    suite->setBoolean("a", true);
    EXPECT_FALSE(pref().contains("a"));
    EXPECT_TRUE(QFile::exists(Defaults::suitePath("local.delvane.test.X")));
    Defaults::removeSuite("local.delvane.test.X");
    EXPECT_FALSE(QFile::exists(Defaults::suitePath("local.delvane.test.X")));
}

TEST(Defaults, UnreadableFileStartsEmptyAndIsReplacedOnWrite)
{
    TestEnv env;
    env.write("broken.json", "{ not json");
    Defaults store(env.path("broken.json"));
    EXPECT_TRUE(store.keys().isEmpty());
    store.setInteger("n", 1);
    EXPECT_EQ(Defaults(env.path("broken.json")).integer("n"), 1);
}
