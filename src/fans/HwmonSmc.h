#pragma once

#include "fans/Smc.h"

#include <string>

// The controller of an Apple machine under Linux, through the applesmc driver's
// hardware-monitoring files: fanN_input (actual rpm), fanN_max, fanN_output
// (target rpm) and fanN_manual (1 forced, 0 automatic), N counted from 1 for the
// controller's fan 0. The driver reads and writes the controller's F<n>Ac, F<n>Mx,
// F<n>Tg and F<n>Md keys behind them; this backend answers the records of those
// keys and of "FNum" from the files, so the tool's reads and writes stay the
// controller's. The model is the firmware's product name (DMI).
class HwmonSmc : public Smc {
public:
    // The driver's folder below `sys` (the sysfs root), none when the machine has
    // no applesmc device.
    static std::unique_ptr<HwmonSmc> open(const std::string& sys = "/sys");

    int call(const SmcKeyRecord& input, SmcKeyRecord& output, std::size_t& outputSize) override;
    std::string model() override;

    const std::string& folder() const { return folder_; }

private:
    HwmonSmc(std::string sys, std::string folder);
    int fans() const;

    std::string sys_;
    std::string folder_;
};
