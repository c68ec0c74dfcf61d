// The panel's keyboard on a real X display: the launcher is started as the program
// starts it (real backends, openbox managing its window) and typed at through
// XTest, so the keys take the way the user's keys take.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"

#include <QFile>
#include <QStringList>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

// The launcher in a helper process, with what it reports: one line per change,
// "query=<text>\tfocus=<object name of the focused control>".
class Launcher {
public:
    Launcher(const TestEnv& env, const X11Session& x11)
        : log_(env.path("launcher.log"))
    {
        fd_ = ::open(log_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_KEY_HELPER);
        options.environment
            = env.programEnvironment({ "DISPLAY=" + x11.display(), "QT_QPA_PLATFORM=xcb", "DELVANE_PLATFORM=real" });
        options.input = SubprocessOptions::Stream::Null;
        options.output = SubprocessOptions::Stream::Fd;
        options.outputFd = fd_;
        options.error = SubprocessOptions::Stream::Null;
        options.timeoutSeconds = 60;
        process_ = std::make_unique<Subprocess>(options);
        process_->start();
    }
    ~Launcher()
    {
        process_->kill();
        process_->wait();
        ::close(fd_);
    }

    // The last report, split into its fields.
    QString field(const QString& name) const
    {
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty())
            return {};
        for (const QString& part : lines.last().split(QLatin1Char('\t')))
            if (part.startsWith(name + QLatin1Char('=')))
                return part.mid(name.size() + 1);
        return {};
    }
    QString query() const { return field(QStringLiteral("query")); }
    QString focus() const { return field(QStringLiteral("focus")); }

private:
    QString log_;
    int fd_ = -1;
    std::unique_ptr<Subprocess> process_;
};

} // namespace

TEST(KeysOnTheDesktop, TabNeverTakesTheTypingOutOfTheSearchField)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    Launcher launcher(env, x11);
    ASSERT_TRUE(waitUntil([&] { return launcher.focus() == QStringLiteral("search"); }, 20))
        << "the launcher never had its search field focused; last focus: " << launcher.focus().toStdString();

    XTestClient keys;
    keys.chord({}, XK_Tab);
    keys.chord({}, XK_x);
    EXPECT_TRUE(waitUntil([&] { return launcher.query() == QStringLiteral("x"); }, 5))
        << "query: " << launcher.query().toStdString() << ", focus: " << launcher.focus().toStdString();

    keys.chord({ XK_Shift_L }, XK_Tab);
    keys.chord({}, XK_y);
    EXPECT_TRUE(waitUntil([&] { return launcher.query() == QStringLiteral("xy"); }, 5))
        << "query: " << launcher.query().toStdString() << ", focus: " << launcher.focus().toStdString();
    EXPECT_EQ(launcher.focus(), QStringLiteral("search"));
}
