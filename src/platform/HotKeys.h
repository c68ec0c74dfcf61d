#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

// Global hot keys in the terms the rest of the program uses: a hot key is a virtual
// key code and a modifier mask of the Mac keyboard (the numbers below), and is
// known by a four-character signature and a number. Only the real backend turns
// them into key symbols and X modifiers.
namespace hotkey {
constexpr quint32 cmdKey = 256; // ⌘: Control on Linux
constexpr quint32 shiftKey = 512; // ⇧: Shift
constexpr quint32 alphaLock = 1024; // Caps Lock (never part of a hot key)
constexpr quint32 optionKey = 2048; // ⌥: Alt
constexpr quint32 controlKey = 4096; // ⌃: Super (Meta)

// Status codes of the hot-key calls and of the event handler.
constexpr int noErr = 0;
constexpr int paramErr = -50;
constexpr int eventNotHandledErr = -9874;
constexpr int eventHotKeyExistsErr = -9878; // the combination is taken
constexpr int eventHotKeyInvalidErr = -9879;

// Event kinds of the keyboard class.
constexpr quint32 keyboardClass = 0x6b657962; // 'keyb'
constexpr quint32 pressed = 5;
constexpr quint32 released = 6;

// The four characters of `code` as one number ("DVNE").
constexpr quint32 signature(const char* code)
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8)
        | quint32(quint8(code[3]));
}
} // namespace hotkey

struct HotKeyID {
    quint32 signature = 0;
    quint32 id = 0;
    bool operator==(const HotKeyID&) const = default;
};

// What the event handler receives. `hotKey` is absent when the event carries no
// readable hot-key id.
struct HotKeyEvent {
    quint32 eventClass = hotkey::keyboardClass;
    quint32 kind = hotkey::pressed;
    std::optional<HotKeyID> hotKey;
};

// A registered hot key; 0 is none.
using HotKeyRef = quint64;

// The handler answers a status (noErr, eventNotHandledErr). It is called on the
// main thread; a null event stands for "no event".
using HotKeyHandler = std::function<int(const HotKeyEvent* event)>;

class HotKeys {
public:
    virtual ~HotKeys() = default;
    // Registers the combination under `id`. noErr and a reference on success;
    // eventHotKeyExistsErr when the combination is taken (by another application or
    // by a hot key of our own), eventHotKeyInvalidErr when it cannot be expressed.
    virtual int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, HotKeyRef* ref) = 0;
    virtual int unregisterHotKey(HotKeyRef ref) = 0;
    // The one application handler for pressed and released events; replaces an earlier one.
    virtual void installHandler(HotKeyHandler handler) = 0;
};

HotKeys& hotKeys();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimHotKeys.h.
void installHotKeys(std::unique_ptr<HotKeys> backend);
