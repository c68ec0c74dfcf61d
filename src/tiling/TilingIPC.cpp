#include "tiling/TilingIPC.h"

#include <cstdio>
#include <cstdlib>

// Until the command port exists, no instance can answer.
void TilingIPC::cli(const QStringList&)
{
    std::fflush(stdout);
    std::exit(1);
}
