#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// DelvaneFansHelper: the only program the main program starts with administrator
// rights, through pkexec and its own polkit action, local.delvane.fans. It runs
// the fan tool as root only as the main program asks for it:
//
//     DelvaneFansHelper TOOL auto
//     DelvaneFansHelper TOOL 10|30|60 HEARTBEAT PID
//
// TOOL is the user's own build of DelvaneFans, in a folder the user may change at
// any time; so the helper copies it into a new folder below /run that only root can
// enter, checks the copy against the digest it was built with (the DelvaneFans of
// the same build), and runs the copy, never the user's file. The heartbeat file
// must be the caller's, and PID the caller's own process (the one that started
// pkexec). The tool's exit status is the helper's.
namespace fanshelper {

enum Status {
    failed = 1, // the root-only folder cannot be made, or the copy cannot be run
    badRequest = 3, // not a command line the main program sends
    badCaller = 5, // the process or the heartbeat file is not the caller's
    unchecked = 12, // the copy of the tool does not have the expected digest
};

// Who asked: the user pkexec names (PKEXEC_UID) and the process that started it.
struct Caller {
    uid_t uid = 0;
    pid_t parent = 0;
};

// 0 when the tool's arguments are a request of the main program: "auto", or a boost
// length with the caller's heartbeat file (a regular file of the caller's at the
// tool's heartbeat path) and the caller's own process id. Otherwise the status to
// exit with.
int checkRequest(const std::vector<std::string>& arguments, const Caller& caller);

// The tool's copy in its own folder, removed with it when it goes.
class Copy {
public:
    Copy() = default;
    ~Copy();
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    const std::string& folder() const { return folder_; }
    const std::string& file() const { return file_; }

private:
    friend int copyAndCheck(const std::string&, const std::string&, const std::string&, Copy&);
    std::string folder_;
    std::string file_;
};

// Copies the file at `tool` (a regular file of at most 64 MiB) into a new folder of
// mode 0700 below `base` (a folder of root's that nobody else may write), and checks
// that the copy's SHA-256 is `digest` (64 lower-case hexadecimal characters).
// 0, or the status to exit with.
int copyAndCheck(const std::string& tool, const std::string& base, const std::string& digest, Copy& copy);

// Runs the copy with the arguments and the environment (NAME=value entries) and
// waits for it; SIGTERM, SIGHUP and SIGINT that reach the helper meanwhile go on to
// it. Its exit status (128 + the signal when a signal ended it).
int runCopy(const Copy& copy, const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// What the tool sees of the helper's environment: a fixed search path, and the
// platform choice of the simulated machine when whoever started the helper as root
// set one (pkexec passes neither on).
std::vector<std::string> toolEnvironment();

// The whole helper: command line, caller, copy, check and run. The status to exit with.
int runHelper(const std::vector<std::string>& arguments, const std::string& digest, const std::string& base);

} // namespace fanshelper
