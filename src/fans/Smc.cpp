#include "fans/Smc.h"

#include "fans/HwmonSmc.h"
#include "fans/SimSmc.h"

#include <cstdlib>

// The tool runs as root through the privileged helper, which starts it with a
// clean environment: without DELVANE_PLATFORM it speaks to the machine.
std::unique_ptr<Smc> openSmc()
{
    const char* platform = std::getenv("DELVANE_PLATFORM");
    if (platform && std::string(platform) == "sim") {
        const char* table = std::getenv("DELVANE_SMC_TABLE");
        return SimSmc::open(table ? table : "");
    }
    return HwmonSmc::open();
}
