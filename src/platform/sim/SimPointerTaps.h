#pragma once

#include "platform/PointerTaps.h"

#include <memory>
#include <optional>
#include <vector>

// The pointer taps of tests: the test sends the events and reads the verdicts.
class SimPointerTaps : public PointerTaps {
public:
    std::unique_ptr<PointerTap> tap(std::function<PointerVerdict(const PointerEvent&)> decide) override;
    std::unique_ptr<PointerTap> monitor(std::function<void(const PointerEvent&)> observe) override;

    // While set, no tap can be made (monitors still can).
    void setRefuseTaps(bool refuse) { refuse_ = refuse; }
    // Hands the event to the newest tap and answers its verdict; to the monitors
    // otherwise (pass). None without either.
    std::optional<PointerVerdict> send(const PointerEvent& event);
    int taps() const;
    int monitors() const;

private:
    struct Entry {
        std::function<PointerVerdict(const PointerEvent&)> decide;
        std::function<void(const PointerEvent&)> observe;
        bool alive = true;
    };
    class Handle;
    std::vector<std::shared_ptr<Entry>> entries_;
    bool refuse_ = false;
};

SimPointerTaps& simPointerTaps();
