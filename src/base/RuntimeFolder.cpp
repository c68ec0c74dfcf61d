#include "base/RuntimeFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A real directory (no link) of ours. With `closed`, also shut to everyone else
// (tightened when it is ours but open).
bool isOwnFolder(const std::string& path, bool closed)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if (closed && (info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

bool makeOrCheckPrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isOwnFolder(path, true);
}

bool isFolder(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder and its parents, the last one readable only by the user. Inside a
// home folder that is missing nothing is made (as root that would make a stand-in).
void makePrivateFolder(const std::string& path, const std::string& home)
{
    const bool inHome = path == home || path.compare(0, home.size() + 1, home + '/') == 0;
    if (inHome && !isFolder(home))
        return;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    if (::mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && isFolder(path)))
        return;
    ::chmod(path.c_str(), 0700);
}

} // namespace

std::string cleanPathText(const std::string& path)
{
    if (path.empty())
        return path;
    const bool absolute = path.front() == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string cleaned = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            cleaned += '/';
        cleaned += parts[i];
    }
    return cleaned.empty() ? std::string(".") : cleaned;
}

std::string accountHomeFolder()
{
    std::string folder = environment("HOME");
    if (folder.empty()) {
        if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir)
            folder = account->pw_dir;
        else
            folder = "/";
    }
    return cleanPathText(folder);
}

std::string temporaryFolder()
{
    std::string folder = environment("TMPDIR");
    if (folder.empty())
        folder = "/tmp";
    char resolved[PATH_MAX];
    if (!::realpath(cleanPathText(folder).c_str(), resolved))
        return {};
    return resolved;
}

std::string runtimeFolderIn(const std::string& home)
{
    const std::string given = environment("XDG_RUNTIME_DIR");
    if (!given.empty() && isOwnFolder(given, false))
        return given;
    // In the shared temporary folder anyone may have made the name first; such a
    // folder is not ours to trust, and the one in the home folder takes its place.
    const std::string shared = temporaryFolder() + "/delvane-" + std::to_string(::getuid());
    if (makeOrCheckPrivateFolder(shared))
        return shared;
    const std::string own = home + "/.cache/Delvane";
    makePrivateFolder(own, home);
    return own;
}
