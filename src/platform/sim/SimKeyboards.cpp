#include "platform/sim/SimKeyboards.h"

namespace {

class SimHold : public KeyboardHold {
public:
    explicit SimHold(std::shared_ptr<SimKeyboards::State> state)
        : state_(std::move(state))
    {
    }
    ~SimHold() override { release(); }

    bool active() override
    {
        std::lock_guard lock(state_->mutex);
        return !released_ && !state_->lost;
    }

    void release() override
    {
        std::lock_guard lock(state_->mutex);
        if (released_)
            return;
        released_ = true;
        state_->held = false;
        ++state_->releases;
    }

private:
    std::shared_ptr<SimKeyboards::State> state_;
    bool released_ = false;
};

} // namespace

Keyboards::Attempt SimKeyboards::hold()
{
    Attempt attempt;
    attempt.refusal = refusal_.load();
    if (attempt.refusal == Refusal::None && secure_)
        attempt.refusal = Refusal::SecureInput;
    if (attempt.refusal != Refusal::None)
        return attempt;
    {
        std::lock_guard lock(state_->mutex);
        state_->held = true;
        state_->lost = false;
        ++state_->holds;
    }
    attempt.hold = std::make_unique<SimHold>(state_);
    return attempt;
}

bool SimKeyboards::secureInput()
{
    return secure_;
}

void SimKeyboards::refuse(Refusal refusal)
{
    refusal_ = refusal;
}

void SimKeyboards::setSecureInput(bool on)
{
    secure_ = on;
}

bool SimKeyboards::held() const
{
    std::lock_guard lock(state_->mutex);
    return state_->held && !state_->lost;
}

int SimKeyboards::holds() const
{
    std::lock_guard lock(state_->mutex);
    return state_->holds;
}

int SimKeyboards::releases() const
{
    std::lock_guard lock(state_->mutex);
    return state_->releases;
}

void SimKeyboards::loseHold()
{
    std::lock_guard lock(state_->mutex);
    state_->lost = true;
}
