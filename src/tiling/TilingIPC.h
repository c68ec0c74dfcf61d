#pragma once

#include <QStringList>

// The "--wm" command-line client of the tiling command port.
class TilingIPC {
public:
    // Sends the words to the running instance, prints its reply and ends the
    // process (0, 1 without a reply, 2 for a text that is no accepted command).
    [[noreturn]] static void cli(const QStringList& words);
};
