// The XDG Base Directory folders: the defaults of unset and empty variables, and
// relative paths passed over.
#include "base/XdgFolders.h"
#include "support/Printers.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(Xdg, DataFolders)
{
    TestEnv env;
    // The expected defaults start at this folder. The last character is chopped because they bring
    // their own slash.
    const QString home = env.path(QString()).chopped(1);
    struct Case {
        const char* name;
        // nullopt stands for a variable that is not set, an empty array for one set to nothing;
        // both must give the defaults.
        std::optional<QByteArray> dataHome, dataDirs;
        QStringList folders;
    };
    // The data home comes first, then the data dirs in their order, each with "icons" appended. A
    // relative data home gives way to the default, but a dirs list with only relative entries,
    // "a:b", adds nothing: /usr/local/share and /usr/share do not come back. Duplicates are found
    // after cleaning, so /usr/share and /usr/share/ count as one.
    const Case cases[] = {
        { "unset", std::nullopt, std::nullopt,
            { home + "/.local/share/icons", "/usr/local/share/icons", "/usr/share/icons" } },
        { "empty", QByteArray(), QByteArray(),
            { home + "/.local/share/icons", "/usr/local/share/icons", "/usr/share/icons" } },
        { "set and cleaned", QByteArray("/data/home/"), QByteArray("/one/:/two//x"),
            { "/data/home/icons", "/one/icons", "/two/x/icons" } },
        { "relative entries are no paths", QByteArray("here"), QByteArray("rel:/abs::./dot"),
            { home + "/.local/share/icons", "/abs/icons" } },
        { "only relative entries: none", std::nullopt, QByteArray("a:b"), { home + "/.local/share/icons" } },
        { "each folder once", QByteArray("/usr/share"), QByteArray("/usr/share:/usr/share/"), { "/usr/share/icons" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both guards live for one round of the loop, so a row's values end with it.
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv dataDirs("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(Xdg::dataFolders(QStringLiteral("icons")), c.folders);
    }
}

TEST(Xdg, ConfigFolders)
{
    TestEnv env;
    const QString home = env.path(QString()).chopped(1);
    {
        ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv configDirs("XDG_CONFIG_DIRS", std::nullopt);
        EXPECT_EQ(Xdg::configFolders(), (QStringList { home + "/.config", "/etc/xdg" }));
    }
    {
        // The relative "conf" is replaced by the default, while the valid dirs beside it are kept.
        ScopedEnv configHome("XDG_CONFIG_HOME", QByteArray("conf"));
        ScopedEnv configDirs("XDG_CONFIG_DIRS", QByteArray("/a:/b"));
        EXPECT_EQ(Xdg::configFolders(), (QStringList { home + "/.config", "/a", "/b" }));
    }
}

} // namespace
