#pragma once

#include "tiling/TilingCommandTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// One default global hot key of the tiling manager: a virtual key code of the
// ANSI layout, a Carbon modifier mask and the command it runs. The entry at
// index i registers as hot-key id i + 1 under the signature "DVWM".
struct TilingKey {
    quint32 code = 0;
    quint32 modifiers = 0;
    QString command;

    bool operator==(const TilingKey&) const = default;
};

// One entry of the command table that the pages list and the port accepts.
struct TilingCommand {
    QString name; // German label
    QString icon; // system symbol name
    QString command; // what perform receives
    QString shortcut; // the default hot key as shown; empty without one
    TilingEffect effect = TilingEffect::layout;

    // The same entry: shown and run alike (the effect follows from the command).
    bool operator==(const TilingCommand& other) const
    {
        return name == other.name && icon == other.icon && command == other.command && shortcut == other.shortcut;
    }

    // The whole table (TilingCommandTable::entries), built once.
    static const QList<TilingCommand>& actions();
    // The entry of the table for exactly that command; none for any other text.
    static const TilingCommand* find(QStringView command);
    // The 37 default bindings, in registration order.
    static const QList<TilingKey>& keys();
    // The commands of the table that concern the panel or other applications;
    // the command port refuses them.
    static const QStringList& portExcluded();
    // What the command port accepts: the table's commands without those six, plus
    // "status" and "stop"; sorted by code point, as "--wm help" prints them.
    static QStringList portCommands();

    // Words of a command: split at blanks, empty pieces dropped.
    static QStringList words(QStringView command);
    // The last word, empty for a command without words.
    static QString lastWord(QStringView command);
    // A decimal integer: an optional "+" or "-", then ASCII digits only.
    static std::optional<qint64> number(QStringView word);
    // −1 for a command that ends in "left" or "up", else +1.
    static int direction(QStringView command);
    // The display after "focus-monitor next" or "focus-monitor prev", cycling
    // through `count` displays; with none known the index stays.
    static int nextMonitor(int screen, int count, QStringView command);
};
