// DelvaneFans: the fan tool (see fans/FanTool.h). The C++ standard library and the
// controller's access layer only.
#include "fans/FanTool.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int status;
    {
        // The connection closes before the process ends, whatever the status.
        std::unique_ptr<Smc> smc = openSmc();
        status = fantool::run(smc.get(), arguments);
    }
    return status;
}
