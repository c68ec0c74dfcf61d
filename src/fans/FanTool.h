#pragma once

#include "fans/Smc.h"

#include <cstdio>
#include <string>
#include <vector>

// DelvaneFans: reads the two fans, and holds both at their maximum while a boost
// lasts, then hands them back to automatic control.
//
//     status                      the status line; needs neither root nor the model
//     auto                        fans in the tool's boost state back to automatic
//     10|30|60 HEARTBEAT PID      a boost of that many minutes
//     test HEARTBEAT PID          a boost of 4.7 s, one line per 200 ms poll
//
// Everything but "status" needs the supported model and root. A boost lasts while
// the heartbeat file exists (a regular file, "/tmp/delvane-fans-" and an
// upper-case UUID) and the process PID lives; it ends early on SIGTERM, SIGHUP or
// SIGINT, and always hands the fans back before the tool exits.
namespace fantool {

// The exit statuses.
enum Status {
    ok = 0,
    noController = 2, // no controller, no fan count, not two fans, or a fan cannot be sampled
    refused = 3, // not the model, not root, or a wrong command line
    wrongState = 4, // the fans are not in the state the command needs
    noCaller = 5, // the caller's process or the heartbeat is gone at the start
    notStarted = 6, // the boost could not be started or confirmed
    lost = 7, // control of the fans was lost during the hold
    notAutomatic = 9, // automatic mode could not be confirmed afterwards
};

constexpr const char* supportedModel = "MacBookPro18,3";
constexpr const char* heartbeatPrefix = "/tmp/delvane-fans-";

// The prefix and then 36 characters of "ABCDEF0123456789-".
bool heartbeatPathValid(const std::string& path);

// One run of the tool on the controller `smc` (null: the machine has none); the
// lines go to `out`. Returns the exit status.
int run(Smc* smc, const std::vector<std::string>& arguments, std::FILE* out = stdout);

} // namespace fantool
