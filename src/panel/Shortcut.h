#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The five key combinations the panel shortcut can be, in their fixed order.
struct Shortcut {
    QString label;
    quint32 keyCode; // virtual key code
    quint32 modifiers; // hot-key modifier mask

    static const QList<Shortcut>& choices();
};
