#include "platform/sim/SimAudioInputs.h"

#include "base/Failure.h"

void SimAudioInput::start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed)
{
    ++starts_;
    if (!refusal_.isEmpty())
        throw Failure(refusal_);
    receive_ = std::move(receive);
    changed_ = std::move(changed);
    started_ = true;
}

void SimAudioInput::stop()
{
    ++stops_;
    started_ = false;
    receive_ = nullptr;
    changed_ = nullptr;
}

void SimAudioInput::deliver(const AudioBuffer& buffer)
{
    if (started_ && receive_)
        receive_(buffer);
}

void SimAudioInput::change()
{
    if (started_ && changed_)
        changed_();
}

namespace {
// A sim capture that leaves the list of its maker when it goes.
class TrackedInput : public SimAudioInput {
public:
    explicit TrackedInput(std::shared_ptr<QList<SimAudioInput*>> made)
        : made_(std::move(made))
    {
        made_->append(this);
    }
    ~TrackedInput() override { made_->removeAll(this); }

private:
    std::shared_ptr<QList<SimAudioInput*>> made_;
};
} // namespace

std::unique_ptr<AudioInput> SimAudioInputs::make()
{
    auto input = std::make_unique<TrackedInput>(made_);
    input->setFormat(format_);
    return input;
}

QList<SimAudioInput*> SimAudioInputs::inputs() const
{
    return *made_;
}
