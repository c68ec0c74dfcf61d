// Launching from the dock, new windows of running applications, the debounced
// refresh of the items and the icon cache.
#include "dock/DockLaunch.h"

#include "base/Clock.h"
#include "base/Queues.h"
#include "dock/ShelfController.h"
#include "platform/Accessibility.h"

#include <QDeadlineTimer>
#include <QPixmap>
#include <QPointer>

#include <variant>

namespace {

const QString newWindowAction = QStringLiteral("new-window");
constexpr double menuTimeout = 0.25;
constexpr int menuDeadlineMs = 2000;
constexpr qsizetype menusScanned = 7;
constexpr qsizetype entriesScanned = 50;
constexpr int iconSize = 256;

QString text(const AXValue& value)
{
    const auto* string = std::get_if<QString>(&value);
    return string ? *string : QString();
}

QList<AXElement> elements(const AXValue& value)
{
    const auto* list = std::get_if<QList<AXElement>>(&value);
    return list ? *list : QList<AXElement>();
}

// The entries of a menu-bar item's menu. Its first child is the menu; where the
// toolkit lists the entries right below the item, those are its children.
QList<AXElement> menuEntries(Accessibility& ax, const AXElement& item)
{
    const QList<AXElement> children = elements(ax.attribute(item, AX::children));
    if (children.isEmpty())
        return {};
    if (ax.attribute(children.first(), AX::role) == AXValue(AX::menuRole))
        return elements(ax.attribute(children.first(), AX::children));
    return children;
}

DockLaunch::Result press(Accessibility& ax, const AXElement& entry)
{
    return ax.perform(entry, AX::press) ? DockLaunch::Result::opened : DockLaunch::Result::failed;
}

DockLaunch::Result menuSearch(qint32 pid)
{
    Accessibility& ax = accessibility();
    if (!ax.trusted())
        return DockLaunch::Result::notFound;
    const AXElement app = ax.application(pid);
    ax.setTimeout(app, menuTimeout);
    const AXValue bar = ax.attribute(app, AX::menuBar);
    const auto* menuBar = std::get_if<AXElement>(&bar);
    if (!menuBar)
        return DockLaunch::Result::notFound;
    const QDeadlineTimer deadline(menuDeadlineMs);
    QList<AXElement> menus = elements(ax.attribute(*menuBar, AX::children));
    // The system's own menu at the left end is not the application's.
    if (ax.menuBarHasSystemMenu() && !menus.isEmpty())
        menus.removeFirst();
    std::optional<AXElement> candidate;
    for (const AXElement& menu : menus.first(std::min(menus.size(), menusScanned))) {
        if (deadline.hasExpired())
            break;
        const QList<AXElement> entries = menuEntries(ax, menu);
        for (const AXElement& entry : entries.first(std::min(entries.size(), entriesScanned))) {
            if (deadline.hasExpired())
                break;
            const int grade = DockLaunch::priority(text(ax.attribute(entry, AX::title)));
            if (grade == 0)
                continue;
            if (ax.attribute(entry, AX::enabled) != AXValue(true))
                continue;
            if (!elements(ax.attribute(entry, AX::children)).isEmpty())
                continue; // a submenu
            if (grade == 2)
                return press(ax, entry);
            if (!candidate && text(ax.attribute(entry, AX::menuItemCmdChar)).toLower() == QLatin1String("n"))
                candidate = entry;
        }
    }
    if (candidate)
        return press(ax, *candidate);
    return DockLaunch::Result::notFound;
}

} // namespace

namespace DockLaunch {

void launch(const QUrl& url, bool separate, Completion completion)
{
    const QString path = url.toLocalFile();
    background([path, separate, completion = std::move(completion)]() mutable {
        Workspace& ws = workspace();
        const std::optional<qint32> pid = separate ? ws.launchInstance(path) : ws.launch(path);
        std::optional<RunningApp> app;
        if (pid) {
            app = ws.application(*pid);
            if (!app) {
                app = RunningApp {};
                app->pid = *pid;
                app->bundlePath = path;
            }
        }
        onMain([app, completion = std::move(completion)] {
            completion(app, app ? QString() : QStringLiteral("Programm konnte nicht geöffnet werden."));
        });
    });
}

Result newWindow(qint32 pid)
{
    Workspace& ws = workspace();
    if (const std::optional<RunningApp> app = ws.application(pid); app && !app->bundlePath.isEmpty()) {
        const std::optional<AppTraits> traits = ws.traits(app->bundlePath);
        if (traits && traits->actions.contains(newWindowAction))
            return ws.runAction(app->bundlePath, newWindowAction) ? Result::opened : Result::failed;
    }
    return menuSearch(pid);
}

int priority(const QString& title)
{
    static const QStringList newWindow { QStringLiteral("new window"), QStringLiteral("neues fenster"),
        QStringLiteral("new finder window"), QStringLiteral("neues finder-fenster"),
        QStringLiteral("new browser window"), QStringLiteral("neues browserfenster"), QStringLiteral("new terminal"),
        QStringLiteral("neues terminal"), QStringLiteral("neues terminalfenster"),
        QStringLiteral("new terminal window") };
    static const QStringList newDocument { QStringLiteral("new"), QStringLiteral("neu"), QStringLiteral("new document"),
        QStringLiteral("neues dokument"), QStringLiteral("new text file"), QStringLiteral("neue textdatei") };
    const QString key = title.trimmed().toLower();
    if (newWindow.contains(key))
        return 2;
    if (newDocument.contains(key))
        return 1;
    return 0;
}

std::optional<QString> script(const std::optional<QString>& identifier)
{
    if (!identifier)
        return std::nullopt;
    static const QList<std::pair<QString, QString>> commands {
        { QStringLiteral("com.apple.finder"), QStringLiteral("make new Finder window") },
        { QStringLiteral("com.apple.Safari"), QStringLiteral("make new document") },
        { QStringLiteral("com.google.Chrome"), QStringLiteral("make new window") },
        { QStringLiteral("com.microsoft.edgemac"), QStringLiteral("make new window") },
        { QStringLiteral("com.brave.Browser"), QStringLiteral("make new window") },
        { QStringLiteral("org.chromium.Chromium"), QStringLiteral("make new window") },
    };
    for (const auto& [bundle, command] : commands) {
        // Only an identifier of the table ever reaches the script's text.
        if (bundle != *identifier)
            continue;
        return QStringList { QStringLiteral("with timeout of 12 seconds"),
            QStringLiteral("  tell application id \"") + bundle + QLatin1Char('"'), QStringLiteral("    ") + command,
            QStringLiteral("    activate"), QStringLiteral("  end tell"), QStringLiteral("end timeout") }
            .join(QLatin1Char('\n'));
    }
    return std::nullopt;
}

bool canDuplicate(const QUrl& url, const std::optional<QString>& identifier)
{
    if (identifier == QStringLiteral("com.apple.finder"))
        return false;
    // This program's own identifier: what the workspace knows it by, else its own name.
    Workspace& ws = workspace();
    QString own = QStringLiteral("local.delvane");
    if (const std::optional<RunningApp> self = ws.application(ws.ownPid()); self && !self->bundleId.isEmpty())
        own = self->bundleId;
    if (identifier == own)
        return false;
    const std::optional<AppTraits> traits = ws.traits(url.toLocalFile());
    return !traits || !traits->singleInstance;
}

} // namespace DockLaunch

void ShelfController::schedule()
{
    if (queued.active() || !active)
        return;
    queued = appClock().after(scheduleDelay, this, [this] {
        queued = {};
        refresh(false);
    });
}

void ShelfController::openedWindow()
{
    schedule();
    appClock().after(1.1, this, [this] { schedule(); });
}

QIcon ShelfController::icon(const ShelfItem& item)
{
    const QString key = item.path();
    if (const QIcon* known = appIcons.object(key))
        return *known;
    const QImage image = workspace().icon(key, iconSize);
    // No picture yet (an entry whose icon theme is not there): asked again next time.
    if (image.isNull())
        return {};
    const QIcon made(QPixmap::fromImage(image));
    appIcons.insert(key, new QIcon(made));
    return made;
}
