#pragma once

#include "dock/DockNotice.h"
#include "dock/DockQuickAction.h"
#include "dock/ShelfItem.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMenu;
class ShelfController;
class ShelfStrip;

// The identity a widget's card is chosen by, for a slot key and, when known, the
// running application's identifier. macOS bundle paths and the desktop entries of
// Linux applications that do the same job answer the same identity, so that a
// clock, music player, notes or terminal application gets its card on either.
namespace WidgetIdentity {
inline const QString clock = QStringLiteral("com.apple.clock");
inline const QString music = QStringLiteral("com.apple.Music");
inline const QString spotify = QStringLiteral("com.spotify.client");
inline const QString notes = QStringLiteral("com.apple.Notes");
inline const QString monitor = QStringLiteral("tool:monitor");
inline const QString folder = QStringLiteral("folder");

// The identity of an application: its identifier (a bundle identifier or a
// desktop id, with or without ".desktop") mapped to the one its card knows.
QString ofApplication(const QString& identifier);
// The identity of a slot key alone: tools answer their key, applications the
// identity of their bundle's or desktop entry's name.
QString ofKey(const QString& key);
// The music player an identity stands for: spotify or music; none otherwise.
std::optional<QString> mediaID(const QString& identity);
// The identities that show the agent widget, in order.
QStringList agents();
} // namespace WidgetIdentity

// A click on a tile with these keys held opens its widget for the moment: Alt
// (the Option key), or Super, since window managers that move windows with Alt
// and the button (openbox, Xfwm, KWin) never pass that click on, while GNOME's
// takes Super instead. Control is the dock's Command key (segment drags).
inline bool expandsWidget(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::MetaModifier);
}

// What one widget belongs to: the strip, the slot and what stands behind it,
// and the identity, title and icon its cards show. Made whenever a widget is
// built; short-lived, never stored. Every action does nothing once the strip
// is gone.
class WidgetSource {
public:
    WidgetSource(ShelfStrip* strip, QString key, std::optional<ShelfItem> item, QList<ShortcutTool> tools);

    QPointer<ShelfStrip> strip;
    QString key;
    std::optional<ShelfItem> item;
    QList<ShortcutTool> tools;
    QString bundle;
    bool demo = false;
    QString title;
    QIcon icon;

    std::optional<QString> mediaID() const { return WidgetIdentity::mediaID(bundle); }
    // The widget stays expanded ("dockExpanded" holds the key); false once the strip is gone.
    bool saved() const;

    // Opens what the slot stands for: the application, the tool or the folder's stack.
    void launch() const;
    // Opens the widget's details popup above its slot, or closes it again.
    void details() const;
    // Appends the widget entries to the slot's context menu (nothing while the
    // dock's widgets are off).
    void menu(QMenu* menu) const;
    // Keeps the widget open, or no longer (the pin); toggles the temporary widget.
    void pin() const;
    void toggle() const;
    // Hands the launcher over at this slot: the dock's stack, preview and search
    // end, `step` sets the page, and the launcher shows above the slot.
    void openPanel(const std::function<void(ShelfController&)>& step) const;
};

// What a strip shares with all its widgets. Every write publishes changed().
class WidgetVisibility : public QObject {
    Q_OBJECT
public:
    explicit WidgetVisibility(QObject* parent = nullptr);

    // The strip is on screen; widgets draw nothing while it is not.
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    // The slot that shows the pending Quarn question instead of its card.
    const std::optional<QString>& questionKey() const { return questionKey_; }
    void setQuestionKey(const std::optional<QString>& key);
    // The dock notice shown on the strip; the widget of its slot shows its bubble.
    const std::optional<DockNotice>& notice() const { return notice_; }
    void setNotice(const std::optional<DockNotice>& notice);
    void publish() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    bool visible_ = true;
    std::optional<QString> questionKey_;
    std::optional<DockNotice> notice_;
};
