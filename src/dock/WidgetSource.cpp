/*
 * Resolves what a dock slot stands for and carries out the actions of its widget. A slot key or
 * application identifier is first mapped to an identity, which the constructor stores as the
 * bundle together with title and icon. The actions then work through the strip's controller, which
 * holds the state they share: the open stack with its strip and key, and the slot the launcher
 * belongs to. WidgetVisibility stands apart, keeping a strip's display state and signalling when
 * it is written.
 */
#include "dock/WidgetSource.h"

#include "agents/AgentPrefs.h"
#include "base/LaunchOptions.h"
#include "dock/DockArtwork.h"
#include "dock/DockPrefs.h"
#include "dock/DockStack.h"
#include "dock/DockToolTile.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/SlotKey.h"
#include "panel/AppShell.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <QMenu>

namespace WidgetIdentity {

// Strips a ".desktop" ending, then looks the rest up without regard to case:
// "org.gnome.Clocks.desktop" becomes "org.gnome.Clocks", matches "org.gnome.clocks" and yields the
// clock identity. An identifier not in the table comes back without its ending but otherwise
// unchanged, so bundle identifiers pass straight through.
QString ofApplication(const QString& identifier)
{
    QString id = identifier;
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    // The Linux applications that do the same job as the ones the cards know.
    static const QList<std::pair<QString, QString>> same {
        { QStringLiteral("org.gnome.clocks"), clock },
        { QStringLiteral("org.kde.kclock"), clock },
        { QStringLiteral("spotify"), spotify },
        { QStringLiteral("com.spotify.Client"), spotify },
        { QStringLiteral("rhythmbox"), music },
        { QStringLiteral("org.gnome.Rhythmbox3"), music },
        { QStringLiteral("org.gnome.Music"), music },
        { QStringLiteral("org.gnome.Notes"), notes },
        { QStringLiteral("org.gnome.Terminal"), QStringLiteral("com.apple.Terminal") },
        { QStringLiteral("org.gnome.Calendar"), QStringLiteral("com.apple.iCal") },
        { QStringLiteral("org.kde.korganizer"), QStringLiteral("com.apple.iCal") },
        { QStringLiteral("thunderbird"), QStringLiteral("com.apple.mail") },
        { QStringLiteral("org.mozilla.Thunderbird"), QStringLiteral("com.apple.mail") },
        { QStringLiteral("org.gnome.Evolution"), QStringLiteral("com.apple.mail") },
        { QStringLiteral("org.gnome.Console"), QStringLiteral("com.apple.Terminal") },
        { QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slackmacgap") },
        { QStringLiteral("com.slack.Slack"), QStringLiteral("com.tinyspeck.slackmacgap") },
    };
    for (const auto& [desktop, identity] : same)
        if (id.compare(desktop, Qt::CaseInsensitive) == 0)
            return identity;
    return id;
}

// Only the last part of an application's path counts, so a bundle is recognised in whatever
// directory it lies. Unlike ofApplication, an unlisted bundle name yields an empty string, and
// callers must cope with that.
QString ofKey(const QString& key)
{
    if (!SlotKey::isApplication(key))
        return key;
    const QFileInfo file(key);
    if (key.endsWith(QLatin1String(".desktop")))
        return ofApplication(file.fileName());
    static const QList<std::pair<QString, QString>> bundles {
        { QStringLiteral("Clock.app"), clock },
        { QStringLiteral("Music.app"), music },
        { QStringLiteral("Spotify.app"), spotify },
        { QStringLiteral("Notes.app"), notes },
        { QStringLiteral("Terminal.app"), QStringLiteral("com.apple.Terminal") },
        { QStringLiteral("iTerm.app"), QStringLiteral("com.googlecode.iterm2") },
        { QStringLiteral("Calendar.app"), QStringLiteral("com.apple.iCal") },
        { QStringLiteral("Mail.app"), QStringLiteral("com.apple.mail") },
        { QStringLiteral("Slack.app"), QStringLiteral("com.tinyspeck.slackmacgap") },
    };
    for (const auto& [name, identity] : bundles)
        if (file.fileName() == name)
            return identity;
    return {};
}

std::optional<QString> mediaID(const QString& identity)
{
    if (identity == spotify || identity == music)
        return identity;
    return std::nullopt;
}

QStringList agents()
{
    // The configured identifier goes through the same mapping as a widget's bundle, so that the
    // two can be compared.
    return { ofApplication(AgentPrefs::quarnBundleID.value()), QStringLiteral("tool:quarn"),
        QStringLiteral("tool:chat"), QStringLiteral("com.openai.codex"),
        QStringLiteral("com.anthropic.claudefordesktop"), QStringLiteral("com.apple.Terminal"),
        QStringLiteral("com.googlecode.iterm2") };
}

} // namespace WidgetIdentity

// The slot, application and tools parameters are moved into the members, so the body must read
// key, item and tools, not the parameters. An application takes precedence over tools; without
// either, the slot counts as a plugin and keeps its key as identity.
WidgetSource::WidgetSource(ShelfStrip* on, QString slot, std::optional<ShelfItem> application, QList<ShortcutTool> with)
    : strip(on)
    , key(std::move(slot))
    , item(std::move(application))
    , tools(std::move(with))
    , demo(launchOptions().widgetTest)
{
    if (item) {
        const std::optional<RunningApp> running = item->running();
        // The running application's own identifier is preferred to a guess from the path. If it is
        // not running and its bundle name is unknown, the identity stays empty.
        if (running && !running->bundleId.isEmpty())
            bundle = WidgetIdentity::ofApplication(running->bundleId);
        else
            bundle = WidgetIdentity::ofKey(item->path());
        title = running && !running->name.isEmpty() ? running->name : workspace().applicationName(item->path());
        if (strip && strip->controller)
            icon = strip->controller->icon(*item);
    } else if (tools.isEmpty()) {
        title = QStringLiteral("Plugin");
        bundle = key;
    } else if (tools.size() == 1) {
        title = tools.first().title;
        bundle = key;
        icon = DockArtwork::toolImage(tools.first());
    } else {
        title = QStringLiteral("Ordner");
        bundle = WidgetIdentity::folder;
        icon = QIcon::fromTheme(QStringLiteral("folder"));
    }
}

bool WidgetSource::saved() const
{
    return strip && DockPrefs::dockExpanded.value().contains(key);
}

// Applications are opened by path. Tools are looked up among the strip's tiles first, then among
// the side folders, because a folder's stack needs the tile it opens from; a single tool is
// launched directly. If neither place has the slot, nothing happens beyond the closed stack.
void WidgetSource::launch() const
{
    if (!strip || !strip->controller)
        return;
    ShelfController* controller = strip->controller;
    controller->closeStack();
    if (item) {
        workspace().openFile(item->path());
        return;
    }
    if (tools.isEmpty())
        return;
    for (const QPointer<DockToolTile>& tile : std::as_const(strip->toolTiles)) {
        // Tiles are guarded pointers and may be gone; a match is made on the first tool's id
        // alone.
        if (!tile || tile->tools.isEmpty() || tile->tools.first().id != tools.first().id)
            continue;
        if (tools.size() == 1)
            controller->launchTool(tools.first(), strip);
        else
            controller->openTools(tile);
        return;
    }
    // A tool or folder parked at the side: its tile is the folder's.
    const SideFolder* folder = controller->sideFolder(key);
    if (!folder || !folder->group)
        return;
    if (tools.size() == 1)
        controller->launchTool(tools.first(), strip);
    else
        controller->openTools(folder->group);
}

// The order matters: stack, preview and search end first, then the controller learns the strip and
// key, so that the step can rely on them, and the launcher is shown last with its page already
// set.
void WidgetSource::openPanel(const std::function<void(ShelfController&)>& step) const
{
    ShelfStrip* on = strip;
    if (!on || !on->controller)
        return;
    ShelfController& c = *on->controller;
    c.closeStack();
    c.closePreview();
    c.endSearch();
    c.widgetStrip = on;
    c.widgetKey = key;
    step(c);
    appShell().show();
}

void WidgetSource::details() const
{
    if (!strip || !strip->controller)
        return;
    ShelfController* controller = strip->controller;
    // The launcher gives way before the popup opens, and its search ends with it.
    if (appShell().panelVisible()) {
        appShell().orderOut();
        controller->endSearch();
    }
    const QString stackKey = QStringLiteral("widget:") + key;
    if (controller->stack && controller->stackKey == stackKey && controller->stackStrip) {
        // Compared before closeStack, while the controller still describes the open popup. Open on
        // this strip, the popup just closes; open on another, it closes there and a new one opens
        // here.
        const bool here = controller->stackStrip == strip;
        controller->closeStack();
        controller->closePreview();
        if (here)
            return;
    } else {
        controller->closeStack();
        controller->closePreview();
    }
    // Beside the slot's side folder when it stands at a screen side.
    QRectF anchor = strip->anchorRect(key);
    if (const SideFolder* folder = controller->sideFolder(key))
        anchor = folder->screenFrame();
    auto* popup = new DockStack(strip, stackKey, anchor);
    // The next call compares against these three to tell whether this slot's details are already
    // open, so they must be set together.
    controller->stack = popup;
    controller->stackStrip = strip;
    controller->stackKey = stackKey;
    popup->widget(*this);
}

void WidgetSource::menu(QMenu* menu) const
{
    if (DockPrefs::dockWidgetsOff.value() || !menu)
        return;
    // The actions run after this short-lived source may be gone, so each captures a copy. The
    // copy's strip is a guarded pointer, and the actions check it when they run.
    const WidgetSource self = *this;
    // A saved widget is folded by undoing its pin; one open only for the moment is folded by
    // toggle, though both entries read the same.
    if (saved()) {
        menu->addAction(QStringLiteral("Widget einklappen"), [self] { self.pin(); });
    } else {
        const bool open = strip
            && (strip->widgetFrames.contains(key) || (strip->controller && strip->controller->accessoryShown(key)));
        menu->addAction(open ? QStringLiteral("Widget einklappen") : QStringLiteral("Widget ausklappen"),
            [self] { self.toggle(); });
        menu->addAction(QStringLiteral("Ausgeklappt lassen"), [self] { self.pin(); });
    }
    menu->addAction(QStringLiteral("Widget-Details …"), [self] { self.details(); });
    menu->addSeparator();
}

// Differs from toggle only in the last argument: true asks for the lasting state, false for the
// temporary one.
void WidgetSource::pin() const
{
    if (strip && strip->controller)
        strip->controller->expand(key, strip, true);
}

void WidgetSource::toggle() const
{
    if (strip && strip->controller)
        strip->controller->expand(key, strip, false);
}

WidgetVisibility::WidgetVisibility(QObject* parent)
    : QObject(parent)
{
}

// The value is stored before the signal, so listeners read the new one. As in the two setters
// below, setting an equal value signals too.
void WidgetVisibility::setVisible(bool visible)
{
    visible_ = visible;
    Q_EMIT changed();
}

void WidgetVisibility::setQuestionKey(const std::optional<QString>& key)
{
    questionKey_ = key;
    Q_EMIT changed();
}

void WidgetVisibility::setNotice(const std::optional<DockNotice>& notice)
{
    notice_ = notice;
    Q_EMIT changed();
}
