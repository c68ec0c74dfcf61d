#pragma once

#include <memory>
#include <utility>

// Sole ownership of an object whose owner only declares its type: the deleter is
// made where the type is known and travels with the pointer. The panel model owns
// the feature objects this way without including a feature's headers.
template <class T> using Owned = std::unique_ptr<T, void (*)(T*)>;

template <class T> Owned<T> noOwned()
{
    return Owned<T>(nullptr, nullptr);
}

// Makes a `Made` (by default a T; a subclass lets a test put a fake in place).
template <class T, class Made = T, class... Args> Owned<T> makeOwned(Args&&... args)
{
    return Owned<T>(std::make_unique<Made>(std::forward<Args>(args)...).release(),
        [](T* object) { std::default_delete<T>()(object); });
}
