#pragma once

#include <functional>
#include <type_traits>
#include <utility>

class Model;

// The model's members whose work belongs to a feature (`Model::openThread` to the
// conversations, `Model::tilingRows` to the tiling page). The panel defines each
// of them as a forwarder to the body its feature provides, so that neither the
// panel nor its views need anything of the feature to call it:
//
//     // agents/
//     Seams::provide<&Model::openThread>(&AgentChats::openThread);
//     // panel/FeatureMembers.cpp
//     void Model::openThread(std::optional<Record> profile, QString seed)
//     {
//         Seams::call<&Model::openThread>(*this, std::move(profile), std::move(seed));
//     }
//
// The body takes the model first (a const one for a const member; none for a
// static member). While no feature provides it, a member without a result does
// nothing and any other answers its empty value (no rows, no alias).
namespace Seams {

namespace detail {
template <class Member> struct Body;
template <class R, class... Args> struct Body<R (Model::*)(Args...)> {
    using Type = std::function<R(Model&, Args...)>;
    using Result = R;
};
template <class R, class... Args> struct Body<R (Model::*)(Args...) const> {
    using Type = std::function<R(const Model&, Args...)>;
    using Result = R;
};
template <class R, class... Args> struct Body<R (*)(Args...)> {
    using Type = std::function<R(Args...)>;
    using Result = R;
};
} // namespace detail

template <auto Member> using BodyOf = typename detail::Body<decltype(Member)>::Type;

// The body provided for `Member` (empty while none is).
template <auto Member> BodyOf<Member>& body()
{
    static BodyOf<Member> provided;
    return provided;
}

template <auto Member> void provide(BodyOf<Member> work)
{
    body<Member>() = std::move(work);
}

template <auto Member, class... Args> typename detail::Body<decltype(Member)>::Result call(Args&&... args)
{
    using Result = typename detail::Body<decltype(Member)>::Result;
    const BodyOf<Member>& work = body<Member>();
    if (!work) {
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return Result();
    }
    return work(std::forward<Args>(args)...);
}

} // namespace Seams
