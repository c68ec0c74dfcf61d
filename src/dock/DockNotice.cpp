// Toast cards shown as notices at a dock tile: whether and where a card shows,
// putting it on the strips and taking it off again.
#include "dock/DockNotice.h"

#include "dock/DockPrefs.h"
#include "dock/DockReveal.h"
#include "dock/ShelfController.h"
#include "dock/ShelfItem.h"
#include "dock/ShelfStrip.h"
#include "dock/SlotKey.h"
#include "dock/WidgetSource.h"
#include "dock/internal/StripViews.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/PanelPrefs.h"
#include "panel/views/Card.h"
#include "platform/Motion.h"
#include "platform/Screens.h"

#include <QPointer>

namespace {

// Animations that need the extra motion run only with it on and reduced motion off.
bool extraMotion()
{
    return DockPrefs::dockExtraMotion.value() && !reduceMotion();
}

bool shown(const ShelfStrip* strip)
{
    return strip && strip->panel && strip->panel->isVisible() && strip->widgetVisibility->visible();
}

// The identities of the applications whose tiles take a card's notice.
const QStringList slackApps { QStringLiteral("com.tinyspeck.slackmacgap") };
const QStringList jobApps { QStringLiteral("com.openai.codex"), QStringLiteral("com.apple.Terminal"),
    QStringLiteral("com.googlecode.iterm2") };

} // namespace

QString DockNotices::withoutSender(const QString& info, const std::optional<QString>& sender)
{
    if (!sender)
        return info;
    const QString prefix = *sender + QStringLiteral(" \u00B7 ");
    return info.startsWith(prefix) ? info.mid(prefix.size()) : info;
}

void ShelfController::showNotice(Card* card, const std::optional<QString>& sender, const QImage& photo)
{
    // 1.–3. The dock on, its notices on, the screens awake.
    if (!card || !active)
        return;
    if (DockPrefs::dockWidgetsOff.value() || DockPrefs::dockNoticesOff.value())
        return;
    if (model && model->screenAsleep)
        return;
    // 4., 5. Nothing else going on at the dock, the launcher hidden.
    if (stack || preview || temporaryWidget || inputStrip)
        return;
    if (appShell().panelVisible())
        return;
    // 6. No strip in use or under the pointer.
    const QPointF pointer = screens().mouseLocation();
    for (const ShelfStrip* strip : std::as_const(strips)) {
        if (!strip)
            continue;
        if (strip->dragActive || strip->busy)
            return;
        if (strip->panel && strip->panel->isVisible() && QRectF(strip->panel->frameGeometry()).contains(pointer))
            return;
    }
    // 7. The first shown strip.
    ShelfStrip* target = nullptr;
    for (ShelfStrip* strip : std::as_const(strips))
        if (shown(strip)) {
            target = strip;
            break;
        }
    if (!target)
        return;
    // 8. The channel: Slack before a job.
    const bool slack = card->slackRoom().has_value();
    if (!slack && !card->job)
        return;
    const QString word = slack ? QStringLiteral("slack") : QStringLiteral("chat");
    const QStringList& apps = slack ? slackApps : jobApps;
    // 9. The tool's slot, else the first running application of the channel.
    std::optional<QString> key;
    const QString tool = SlotKey::tool(word);
    if (target->slots.contains(tool)) {
        key = tool;
    } else {
        for (const QPointer<QWidget>& view : std::as_const(target->tiles)) {
            const auto* tile = qobject_cast<ShelfTile*>(view.data());
            if (!tile)
                continue;
            const std::optional<RunningApp> running = tile->item.running();
            if (running
                && (apps.contains(running->bundleId)
                    || apps.contains(WidgetIdentity::ofApplication(running->bundleId)))) {
                key = tile->item.path();
                break;
            }
        }
    }
    if (!key)
        return;
    // 10., 11. The notice.
    DockNotice notice;
    notice.id = QUuid::createUuid();
    notice.key = *key;
    if (!slack || PanelPrefs::slackPreviews.value()) {
        notice.kind = card->title;
        notice.sender = sender;
        notice.photo = photo;
        notice.text = DockNotices::withoutSender(card->info, sender);
    } else {
        notice.kind = QStringLiteral("Slack");
        notice.text = QStringLiteral("Neue Nachricht");
    }
    QPointer<ShelfController> self(this);
    QPointer<ShelfStrip> strip(target);
    QPointer<Card> from(card);
    const QString slot = *key;
    notice.open = [self, strip, from, slot] {
        if (!self || !strip || !from)
            return;
        self->endNotice(std::nullopt, false);
        self->widgetStrip = strip;
        self->widgetKey = slot;
        from->open();
    };
    // 12.
    noticeCard = card;
    presentNotice(notice);
}

void ShelfController::presentNotice(const DockNotice& notice)
{
    noticeTimeout.cancel();
    liveNotice = notice;
    const QList<ShelfStrip*> on = strips;
    for (ShelfStrip* strip : on) {
        if (!shown(strip))
            continue;
        strip->widgetVisibility->setNotice(notice);
        strip->setPortrait(std::nullopt);
        strip->animateWidgets(false);
    }
    QPointer<ShelfController> self(this);
    const QUuid id = notice.id;
    appClock().after(extraMotion() ? DockNotices::portraitSeconds : 0, this, [self, id] {
        if (!self || !self->liveNotice || self->liveNotice->id != id)
            return;
        for (ShelfStrip* strip : std::as_const(self->strips))
            if (strip && strip->widgetVisibility->notice() && strip->widgetVisibility->notice()->id == id)
                strip->setPortrait(self->liveNotice);
    });
    noticeTimeout = appClock().after(DockNotices::shownSeconds, this, [self, id] {
        if (self)
            self->endNotice(id, false);
    });
    Q_EMIT changed();
}

void ShelfController::endNotice(std::optional<QUuid> ifID, bool immediate)
{
    if (!liveNotice || (ifID && *ifID != liveNotice->id))
        return;
    QPointer<ShelfController> self(this);
    if (!immediate) {
        for (const ShelfStrip* strip : std::as_const(strips))
            if (strip && (strip->dragActive || strip->busy)) {
                // Not while the user holds or drags something: again a moment later.
                noticeTimeout.cancel();
                const QUuid id = liveNotice->id;
                noticeTimeout = appClock().after(DockNotices::retrySeconds, this, [self, id] {
                    if (self)
                        self->endNotice(id, false);
                });
                return;
            }
    }
    noticeTimeout.cancel();
    noticeTimeout = {};
    noticeCard = nullptr;
    const DockNotice ended = *liveNotice;
    liveNotice.reset();
    QStringList kept;
    for (const QString& key : DockPrefs::dockExpanded.value())
        if (!kept.contains(key))
            kept.append(key);
    const bool stays = kept.contains(ended.key) || temporaryWidget == ended.key;
    const QList<ShelfStrip*> on = strips;
    for (ShelfStrip* strip : on) {
        if (!strip)
            continue;
        strip->setPortrait(std::nullopt);
        if (immediate) {
            strip->widgetVisibility->setNotice(std::nullopt);
            strip->populate();
            continue;
        }
        if (stays) {
            strip->widgetVisibility->setNotice(std::nullopt);
            continue;
        }
        strip->animateWidgets(false);
        QPointer<ShelfStrip> weak(strip);
        const QUuid id = ended.id;
        appClock().after(extraMotion() ? DockNotices::clearSeconds : 0, strip, [weak, id] {
            if (weak && weak->widgetVisibility->notice() && weak->widgetVisibility->notice()->id == id)
                weak->widgetVisibility->setNotice(std::nullopt);
        });
    }
    Q_EMIT changed();
}

void ShelfStrip::setPortrait(const std::optional<DockNotice>& notice)
{
    for (auto& entry : reveals)
        if (QWidget* view = tile(entry.first))
            entry.second->portrait(notice, view);
}
