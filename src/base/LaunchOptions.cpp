#include "base/LaunchOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QMutex>

namespace {
struct Flag {
    const char* name;
    bool LaunchOptions::*field;
};

constexpr Flag flags[] = {
    { "unit-test", &LaunchOptions::unitTest },
    { "stress", &LaunchOptions::stress },
    { "preview", &LaunchOptions::preview },
    { "slack-test", &LaunchOptions::slackTest },
    { "feature-test", &LaunchOptions::featureTest },
    { "v5-ui", &LaunchOptions::v5Ui },
    { "dock-ui", &LaunchOptions::dockUi },
    { "open-slack", &LaunchOptions::openSlack },
    { "tiling-ui", &LaunchOptions::tilingUi },
    { "widget-test", &LaunchOptions::widgetTest },
    { "canvas-test", &LaunchOptions::canvasTest },
    { "canvas-profile", &LaunchOptions::canvasProfile },
};

// The command line of the process, also before (or without) an application object.
QStringList processArguments()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    // The kernel gives at most a page or so per argument; a megabyte is plenty.
    for (const QByteArray& argument : file.read(1 << 20).split('\0'))
        if (!argument.isEmpty())
            arguments << QString::fromLocal8Bit(argument);
    return arguments;
}

QMutex currentLock;
std::optional<LaunchOptions>& current()
{
    static std::optional<LaunchOptions> value;
    return value;
}
} // namespace

bool LaunchOptions::testMode() const
{
    return preview || slackTest || featureTest || v5Ui || dockUi;
}

bool LaunchOptions::wantsScratch() const
{
    return unitTest || preview;
}

QStringList LaunchOptions::arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

LaunchOptions LaunchOptions::parse(const QStringList& arguments)
{
    LaunchOptions options;
    if (arguments.size() >= 2 && arguments[1] == QLatin1String("--wm")) {
        options.tilingWords = arguments.mid(2);
        return options;
    }

    QCommandLineParser parser;
    for (const Flag& flag : flags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(flag.name)));
    // A flag counts anywhere on the line, also after a "--".
    QStringList line = arguments;
    line.removeAll(QStringLiteral("--"));
    // Unknown arguments make parse() answer false; the known flags are set all the same.
    (void)parser.parse(line);
    for (const Flag& flag : flags)
        options.*flag.field = parser.isSet(QString::fromLatin1(flag.name));

    if (options.preview && !arguments.last().startsWith(QLatin1String("--"))) {
        options.previewPath = arguments.last();
        const qsizetype page = arguments.size() - 2;
        if (page >= 1 && !arguments[page].startsWith(QLatin1String("--")))
            options.previewPage = arguments[page];
    }
    return options;
}

LaunchOptions launchOptions()
{
    {
        QMutexLocker lock(&currentLock);
        if (current())
            return *current();
    }
    // Parsed outside the lock: the parser may ask the application object.
    LaunchOptions parsed = LaunchOptions::parse(processArguments());
    QMutexLocker lock(&currentLock);
    if (!current())
        current() = std::move(parsed);
    return *current();
}

void setLaunchOptions(std::optional<LaunchOptions> options)
{
    QMutexLocker lock(&currentLock);
    current() = std::move(options);
}
