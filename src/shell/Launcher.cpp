// The program the user starts. It answers "--wm" itself, as a small process that
// loads only Qt Core, so scripts that drive the tiling manager in a loop are not
// slowed by the loading of the whole application (some hundred libraries); for
// everything else it replaces itself with the application beside it, keeping the
// process, its arguments and its environment.
#include "base/LaunchOptions.h"
#include "base/Subprocess.h"
#include "tiling/TilingIPC.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// The application's program, in the folder of this one.
std::string applicationBeside()
{
    char own[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", own, sizeof(own) - 1);
    if (length <= 0)
        return {};
    std::string path(own, size_t(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1) + "DelvaneApp";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--wm") == 0) {
        ignoreBrokenPipes();
        const LaunchOptions options = LaunchOptions::parse(LaunchOptions::arguments(argc, argv));
        if (options.tilingWords)
            TilingIPC::cli(*options.tilingWords);
    }
    const std::string application = applicationBeside();
    if (!application.empty())
        ::execv(application.c_str(), argv);
    std::fprintf(stderr, "Delvane kann nicht gestartet werden: %s (%s)\n",
        application.empty() ? "Programmordner unbekannt" : application.c_str(), std::strerror(errno));
    return 127;
}
