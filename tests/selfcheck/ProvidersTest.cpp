#include "panel/Bridge.h"
#include "support/TestEnv.h"

#include <QDir>

#include <gtest/gtest.h>

// The real bridge script under Node.js: the profiles the chat pages and the
// self-check read.
TEST(BridgeProviders, DefaultCodexProfileComesFirst)
{
    TestEnv env;
    const QList<Record> profiles = bridgeRecords("providers", {});
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].id, "codex0");
    EXPECT_EQ(profiles[0].title, "Codex · Standard");
    EXPECT_EQ(profiles[0].info, env.path(".codex"));
}

TEST(BridgeProviders, FurtherHomesAddProfilesBehindTheDefault)
{
    TestEnv env;
    for (const char* folder : { ".codex-work", ".codex-b", ".claude" })
        QDir().mkpath(env.path(folder));
    env.write(".codex-file", "not a folder");
    const QList<Record> profiles = bridgeRecords("providers", {});
    QStringList ids, infos;
    for (const Record& profile : profiles) {
        ids << profile.id;
        infos << profile.info;
    }
    EXPECT_EQ(ids, (QStringList { "codex0", "codex1", "codex2", "claude0" }));
    EXPECT_EQ(infos,
        (QStringList { env.path(".codex"), env.path(".codex-b"), env.path(".codex-work"), env.path(".claude") }));
    EXPECT_EQ(profiles[2].title, "Codex · work");
}
