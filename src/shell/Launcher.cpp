// The program the user starts. It answers "--wm" itself, with the standard library
// alone (no Qt is even loaded), so scripts that drive the tiling manager in a loop
// are not slowed by the loading of the whole application (some hundred libraries);
// for everything else it replaces itself at once with the application beside it,
// keeping the process, its arguments and its environment.
#include "base/RuntimeFolder.h"
#include "tiling/TilingIPCClient.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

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
    // "--wm" counts only as the first argument; the words after it go to the
    // client untouched.
    if (argc > 1 && std::strcmp(argv[1], "--wm") == 0)
        TilingIPCClient::cli(std::vector<std::string>(argv + 2, argv + argc), runtimeFolderIn(accountHomeFolder()));
    const std::string application = applicationBeside();
    if (!application.empty())
        ::execv(application.c_str(), argv);
    std::fprintf(stderr, "Delvane kann nicht gestartet werden: %s (%s)\n",
        application.empty() ? "Programmordner unbekannt" : application.c_str(), std::strerror(errno));
    return 127;
}
