#pragma once

#include "platform/HotKeys.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

struct xcb_connection_t;
typedef struct _XCBKeySymbols xcb_key_symbols_t;
class QSocketNotifier;

// Global hot keys as passive key grabs on the root window of the X display, on a
// connection of our own. Each combination is grabbed four times, with and without
// Num Lock and Caps Lock, so the locks never swallow a shortcut. A grab that the
// server refuses with BadAccess belongs to another client: the combination is taken.
class X11HotKeys : public HotKeys {
public:
    // Connects to `display` (default: $DISPLAY).
    explicit X11HotKeys(const QByteArray& display = {});
    ~X11HotKeys() override;

    bool connected() const { return connection_ != nullptr; }

    int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, HotKeyRef* ref) override;
    int unregisterHotKey(HotKeyRef ref) override;
    void installHandler(HotKeyHandler handler) override { handler_ = std::move(handler); }

    // The key symbol of a virtual key code, 0 when there is none.
    static quint32 keysym(quint32 keyCode);
    // The X modifier mask of a hot-key modifier mask, with the given masks for Alt and Super.
    static quint16 xModifiers(quint32 modifiers, quint16 altMask, quint16 superMask);
    // The other way: the modifier keys of an event's state as Carbon masks, Alt
    // taken as Mod1 and Super as Mod4.
    static quint32 carbonModifiers(quint16 state);

    // Reads what the server sent; called by the socket notifier.
    void dispatch();

private:
    struct Grab {
        quint8 keycode;
        quint16 mods;
        HotKeyID id;
    };

    void readModifierMasks();
    QList<quint16> lockVariants() const;
    void ungrab(const Grab& grab);
    void deliver(quint32 kind, const HotKeyID& id);

    xcb_connection_t* connection_ = nullptr;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::uint32_t root_ = 0;
    quint16 altMask_ = 0;
    quint16 superMask_ = 0;
    quint16 numLockMask_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<HotKeyRef, Grab> grabs_;
    std::set<HotKeyRef> down_;
    HotKeyRef next_ = 1;
    HotKeyHandler handler_;
};
