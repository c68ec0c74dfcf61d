#include "base/Globals.h"
#include "base/Subprocess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

extern char** environ;

namespace {

// The test's environment without a display and without a chosen Qt platform:
// Delvane has to pick the offscreen one by itself.
QStringList headlessEnvironment()
{
    QStringList result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QString line = QString::fromLocal8Bit(*entry);
        if (line.startsWith(QLatin1String("DISPLAY=")) || line.startsWith(QLatin1String("WAYLAND_DISPLAY="))
            || line.startsWith(QLatin1String("QT_QPA_PLATFORM=")))
            continue;
        result << line;
    }
    return result;
}

SubprocessResult preview(const QString& png)
{
    SubprocessOptions options;
    options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
    options.arguments = { QStringLiteral("--preview"), png };
    options.environment = headlessEnvironment();
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 30;
    return Subprocess::run(options);
}

} // namespace

// A fresh install: an empty home, no plug-in installed. The check sets up what it
// needs itself, and leaves the user's plug-ins and settings as they were.
TEST(PreviewCheck, RendersThePanelAndDrivesTheChatAndTheToast)
{
    TestEnv env;
    const QString png = QStringLiteral(DELVANE_BUILD_DIR "/preview-panel.png");
    QFile::remove(png);
    const SubprocessResult result = preview(png);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        QString::fromUtf8(result.output), QStringLiteral("hotkey 0 focus true\nChat selection and notification OK\n"));

    QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(670, 565));
    // The plate is rounded: its corners stay clear, its middle is filled.
    EXPECT_LT(picture.pixelColor(0, 0).alpha(), 40);
    EXPECT_LT(picture.pixelColor(669, 564).alpha(), 40);
    EXPECT_GT(picture.pixelColor(335, 300).alpha(), 200);
    EXPECT_FALSE(QFileInfo::exists(supportFolder() + "/Plugins")) << "the check installed into the user's plug-ins";
    EXPECT_FALSE(QFileInfo::exists(env.path(".config/Delvane/local.delvane.json")));
}

TEST(PreviewCheck, UnwritablePathEndsBeforeTheHotkeyLine)
{
    TestEnv env;
    // The missing folder's name holds what the check's own lines say: the failure
    // names the path, as it would a test folder whose random letters spell "OK".
    const SubprocessResult result = preview(env.path(QStringLiteral("missing hotkey OK/folder/panel.png")));
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.exitCode, 0);
    const QList<QByteArray> lines = result.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << result.output.toStdString();
    EXPECT_TRUE(lines.first().startsWith("Fatal error: main:")) << result.output.toStdString();
    EXPECT_TRUE(QString::fromUtf8(lines.first()).contains(QStringLiteral("Die Vorschau konnte nicht nach")));
    for (const QByteArray& line : lines) {
        EXPECT_FALSE(line.startsWith("hotkey")) << line.toStdString();
        EXPECT_FALSE(line.endsWith(" OK")) << line.toStdString();
    }
}
