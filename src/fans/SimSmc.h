#pragma once

#include "fans/Smc.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One key of the simulated controller.
struct SimKey {
    std::string name;
    // "ui8 " or "flt " (or any other code, whose data reads as zeros).
    std::uint32_t type = 0;
    // The size its key information reports: 1 for "ui8 ", 4 for "flt " unless set.
    std::uint32_t size = 0;
    double value = 0;
    // The controller's result for every read of the key (0: success).
    std::uint8_t result = 0;
    // The return code of every write call of the key (0: the call goes through).
    int writeCode = 0;
    // Writes go through but change nothing (a fan that ignores its target).
    bool frozen = false;
    // Once the key holds this value, writes change it no more (a fan that stays forced).
    std::optional<double> sticky;
};

// The key table of a simulated machine, and how it reads and writes as text:
//
//     model MacBookPro18,3
//     key FNum ui8 2
//     key F0Md ui8 0 sticky=1
//     key F0Mx flt 5779 size=8 result=3 rc=0xE00002C2 frozen
//
// It also counts the calls and the writes that went through.
struct SimTable {
    std::string model;
    std::vector<SimKey> keys;
    long calls = 0;
    long writes = 0;

    SimKey* find(const std::string& name);
    // Sets a key's value, adding it with that type when it is missing.
    void set(const std::string& name, const char* type, double value);

    static std::optional<SimTable> parse(const std::string& text);
    std::string text() const;
    // Two fans, both automatic, on the supported model.
    static SimTable twoFans();
};

// The simulated controller: answers each call from its key table, as the real one
// would. A table in a file is read again for every call and written back after
// it under an exclusive lock, so that another process (a test, or a second run of
// the tool) sees and may change the same machine meanwhile.
class SimSmc : public Smc {
public:
    explicit SimSmc(SimTable table);
    // The table of the file; null when it cannot be read or parsed.
    static std::unique_ptr<SimSmc> open(const std::string& path);

    int call(const SmcKeyRecord& input, SmcKeyRecord& output, std::size_t& outputSize) override;
    std::string model() override;

    // The table now (for a file, as it is on disk).
    SimTable table();

    // Changes the table of the file under its lock; false when it cannot be read
    // or written.
    static bool edit(const std::string& path, const std::function<void(SimTable&)>& change);

private:
    SimSmc() = default;
    std::optional<SimTable> memory_;
    std::string path_;
};
