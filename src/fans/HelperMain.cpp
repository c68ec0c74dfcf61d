// DelvaneFansHelper: runs the checked copy of DelvaneFans as root (see fans/Helper.h).
#include "fans/Helper.h"

#include "FansDigest.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return fanshelper::runHelper(arguments, expectedToolDigest, "/run");
}
