#include "platform/sim/SimHotKeys.h"

int SimHotKeys::registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, HotKeyRef* ref)
{
    if (!ref)
        return hotkey::paramErr;
    *ref = 0;
    if (taken_.count({ keyCode, modifiers }))
        return hotkey::eventHotKeyExistsErr;
    for (const auto& [other, registration] : registered_)
        if (registration.keyCode == keyCode && registration.modifiers == modifiers)
            return hotkey::eventHotKeyExistsErr;
    *ref = next_++;
    registered_[*ref] = Registration { keyCode, modifiers, id };
    return hotkey::noErr;
}

int SimHotKeys::unregisterHotKey(HotKeyRef ref)
{
    return registered_.erase(ref) ? hotkey::noErr : hotkey::paramErr;
}

void SimHotKeys::setTaken(quint32 keyCode, quint32 modifiers, bool taken)
{
    if (taken)
        taken_.insert({ keyCode, modifiers });
    else
        taken_.erase({ keyCode, modifiers });
}

bool SimHotKeys::play(quint32 keyCode, quint32 modifiers, quint32 kind)
{
    for (const auto& [ref, registration] : registered_) {
        if (registration.keyCode != keyCode || registration.modifiers != modifiers)
            continue;
        HotKeyEvent event;
        event.kind = kind;
        event.hotKey = registration.id;
        deliver(&event);
        return true;
    }
    return false;
}

bool SimHotKeys::press(quint32 keyCode, quint32 modifiers)
{
    return play(keyCode, modifiers, hotkey::pressed);
}

bool SimHotKeys::release(quint32 keyCode, quint32 modifiers)
{
    return play(keyCode, modifiers, hotkey::released);
}

int SimHotKeys::deliver(const HotKeyEvent* event)
{
    if (!handler_)
        return hotkey::eventNotHandledErr;
    return handler_(event);
}

QList<SimHotKeys::Registration> SimHotKeys::registered() const
{
    QList<Registration> list;
    for (const auto& [ref, registration] : registered_)
        list.append(registration);
    return list;
}
