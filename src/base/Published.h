#pragma once

#include <utility>

// Stops the program when a published field is written off the main thread: the
// views read them without a lock.
void assertMainThread();

// A published field of an observable object: every assignment stores the value
// and then announces the change through the owner's announce() (also when the
// value did not change), and may run a hook afterwards for the fields that have
// side effects. Reading is plain: call it. Main thread only.
template <class T, class Owner> class Published {
public:
    using Hook = void (*)(Owner&);

    Published(Owner* owner, T initial, Hook hook = nullptr)
        : owner_(owner)
        , value_(std::move(initial))
        , hook_(hook)
    {
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& operator()() const { return value_; }
    const T* operator->() const { return &value_; }

    Published& operator=(T value)
    {
        assertMainThread();
        value_ = std::move(value);
        changed();
        return *this;
    }

    // Changes the value in place (appending to a list) and announces it once.
    template <class Edit> void edit(Edit&& change)
    {
        assertMainThread();
        change(value_);
        changed();
    }

private:
    void changed()
    {
        owner_->announce();
        if (hook_)
            hook_(*owner_);
    }

    Owner* owner_;
    T value_;
    Hook hook_;
};
