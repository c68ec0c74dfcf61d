#pragma once

#include "fans/Smc.h"

#include <cstdint>
#include <cstdio>
#include <string>

// One fan as the tool sees it.
struct FanSample {
    float actual = 0;
    float max = 0;
    float target = 0;
    // 0 automatic, 1 forced.
    std::uint8_t mode = 0;
};

// A fan holds the tool's boost: forced, and its target at its maximum.
bool inBoost(const FanSample& fan);

// The reads and writes of the fan tool on the controller, each one or two
// exchanges of the record. Every operation answers false on any failure; only a
// write whose call fails prints a line (on `out`).
class SmcAccess {
public:
    explicit SmcAccess(Smc& smc, std::FILE* out = stdout)
        : smc_(smc)
        , out_(out)
    {
    }

    bool exchange(SmcKeyRecord& request, SmcKeyRecord& reply, std::uint8_t command);
    // The key's data, with its dataSize, dataType and attribute word beside it.
    bool readKey(const std::string& name, SmcKeyRecord& reply);
    bool readByte(const std::string& name, std::uint8_t& out);
    // An rpm value: a 4-byte "flt " that is finite and within 0…12000. `out` holds
    // the value read even when it is out of range.
    bool readRPM(const std::string& name, float& out);
    // The fan's mode, maximum (2000…8000), actual and target speed, in this order;
    // the fields read before a failure keep their new values.
    bool sample(int fan, FanSample& record);
    bool automatic(int fan);
    bool writeMode(int fan, std::uint8_t mode);
    bool writeTarget(int fan, float rpm);

private:
    Smc& smc_;
    std::FILE* out_;
};
