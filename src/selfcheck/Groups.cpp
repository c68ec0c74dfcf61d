#include "selfcheck/Groups.h"

#include "base/Defaults.h"
#include "plugins/Plugins.h"

#include <algorithm>

namespace selfcheck {

Run::Run() = default;
Run::~Run() = default;
Run::Run(Run&&) noexcept = default;
Run& Run::operator=(Run&&) noexcept = default;

void Groups::add(Step step, GroupFunction function)
{
    groups_.emplace_back(step, std::move(function));
}

void Groups::run(Step step, Run& run) const
{
    for (const auto& [at, function] : groups_)
        if (at == step)
            function(run);
}

bool Groups::has(Step step) const
{
    return std::any_of(groups_.begin(), groups_.end(), [step](const auto& group) { return group.first == step; });
}

std::vector<Step> Groups::steps() const
{
    std::vector<Step> result;
    for (const auto& group : groups_)
        if (std::find(result.begin(), result.end(), group.first) == result.end())
            result.push_back(group.first);
    std::sort(result.begin(), result.end());
    return result;
}

Groups& Groups::builtIn()
{
    static Groups groups;
    return groups;
}

} // namespace selfcheck
