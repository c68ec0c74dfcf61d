#pragma once

#include <utility>

class Model;

// Sends the model's change notification; defined with the model.
void announce(Model& model);

// A published field of the model: every assignment stores the value and then
// announces the change (also when the value did not change), and may run a hook
// afterwards for the fields that have side effects. Reading is plain: call it.
template <class T>
class Published {
public:
    using Hook = void (*)(Model&);

    Published(Model* owner, T initial, Hook hook = nullptr)
        : owner_(owner), value_(std::move(initial)), hook_(hook)
    {
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& operator()() const { return value_; }
    const T* operator->() const { return &value_; }

    Published& operator=(T value)
    {
        value_ = std::move(value);
        announce(*owner_);
        if (hook_)
            hook_(*owner_);
        return *this;
    }

    // Changes the value in place (appending to a list) and announces it once.
    template <class Edit>
    void edit(Edit&& change)
    {
        change(value_);
        announce(*owner_);
        if (hook_)
            hook_(*owner_);
    }

private:
    Model* owner_;
    T value_;
    Hook hook_;
};
