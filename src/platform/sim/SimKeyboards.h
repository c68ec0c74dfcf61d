#pragma once

#include "platform/Keyboards.h"

#include <atomic>
#include <memory>
#include <mutex>

// The keyboards of tests: grants a hold unless told to refuse, and says what is
// held. A hold can be lost from outside (loseHold), as a window system may break it.
class SimKeyboards : public Keyboards {
public:
    Attempt hold() override;
    bool secureInput() override;

    // The next attempts are refused with this (None: granted again).
    void refuse(Refusal refusal);
    void setSecureInput(bool on);
    // A hold is in force now.
    bool held() const;
    int holds() const;
    int releases() const;
    // The window system ends the hold in force without a release.
    void loseHold();

    struct State {
        std::mutex mutex;
        bool held = false;
        bool lost = false;
        int holds = 0;
        int releases = 0;
    };

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::atomic<Refusal> refusal_ { Refusal::None };
    std::atomic<bool> secure_ { false };
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimKeyboards& simKeyboards();
