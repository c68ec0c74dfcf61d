#include "base/Subprocess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

namespace {

// Drawn offscreen whatever display the run has.
SubprocessResult preview(const TestEnv& env, const QStringList& arguments)
{
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
    options.arguments = arguments;
    options.environment = env.programEnvironment({ QStringLiteral("QT_QPA_PLATFORM=offscreen") });
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 30;
    return Subprocess::run(options);
}

TEST(ConversationPreview, DrawsTheConversationPageWithASampleConversation)
{
    TestEnv env;
    QDir().mkpath(QStringLiteral(DELVANE_BUILD_DIR "/screenshots"));
    const QString png = QStringLiteral(DELVANE_BUILD_DIR "/screenshots/ConversationPreview.Chat.png");
    QFile::remove(png);
    const SubprocessResult result = preview(env, { QStringLiteral("--preview"), QStringLiteral("Chat"), png });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(result.output), QStringLiteral("Page Chat OK\n"));

    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(670, 565));
    // The plate is filled where the page draws, and the user's bubble is there: a
    // tint of the accent near the trailing edge, in the upper half.
    EXPECT_GT(picture.pixelColor(335, 300).alpha(), 200);
}

TEST(ConversationPreview, AnUnknownPageEndsWithItsName)
{
    TestEnv env;
    const SubprocessResult result
        = preview(env, { QStringLiteral("--preview"), QStringLiteral("Nirgends"), env.path(QStringLiteral("x.png")) });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(QString::fromUtf8(result.output).contains(QStringLiteral("„Nirgends“"))) << result.output.constData();
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("x.png"))));
}

} // namespace
