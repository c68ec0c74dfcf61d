#include "selfcheck/Groups.h"

#include "selfcheck/Check.h"

#include "base/Defaults.h"
#include "plugins/Plugins.h"

#include <algorithm>

namespace selfcheck {

Run::Run() = default;
Run::~Run() = default;
Run::Run(Run&&) noexcept = default;
Run& Run::operator=(Run&&) noexcept = default;

const std::vector<std::pair<Step, Phase>>& order()
{
    static const std::vector<std::pair<Step, Phase>> steps = [] {
        const std::pair<const char*, Phase> names[] = {
            { "LocalizedSearch", Phase::TestV5 },
            { "FileIndex", Phase::TestV5 },
            { "BaseCommands", Phase::TestV5 },
            { "PluginDiscovery", Phase::TestV5 },
            { "Tracker", Phase::TestV5 },
            { "QuestionParser", Phase::DockTests },
            { "DockMenuCommands", Phase::DockTests },
            { "SearchEdges", Phase::DockTests },
            { "DockShortcuts", Phase::DockTests },
            { "DockSlotGeometry", Phase::DockTests },
            { "NativeGrid", Phase::Isolated },
            { "WheelPan", Phase::Isolated },
            { "CanvasPlane", Phase::Isolated },
            { "NativeCanvas", Phase::Isolated },
            { "VoiceInput", Phase::Isolated },
            { "Cleaner", Phase::Isolated },
            { "Slack", Phase::Isolated },
            { "DockAndPlugins", Phase::IsolatedWithFolder },
            { "QuickActionRouting", Phase::IsolatedWithFolder },
            { "NativeCommands", Phase::IsolatedChecked },
            { "Navigation", Phase::IsolatedChecked },
            { "CataloguePackages", Phase::IsolatedChecked },
            { "ScriptFixtures", Phase::IsolatedChecked },
            { "Stress", Phase::IsolatedChecked },
            { "Calculator", Phase::IsolatedChecked },
        };
        std::vector<std::pair<Step, Phase>> list;
        for (const auto& [name, phase] : names)
            list.emplace_back(QString::fromUtf8(name), phase);
        return list;
    }();
    return steps;
}

std::vector<Step> stepsOf(Phase phase)
{
    std::vector<Step> steps;
    for (const auto& [step, in] : order())
        if (in == phase)
            steps.push_back(step);
    return steps;
}

namespace {
// The step's place in the order; the end for a step outside it.
std::size_t place(const Step& step)
{
    const auto& steps = order();
    return std::size_t(std::find_if(steps.begin(), steps.end(), [&](const auto& entry) { return entry.first == step; })
        - steps.begin());
}
} // namespace

void Groups::add(const Step& step, GroupFunction function)
{
    if (place(step) == order().size())
        qFatal("Unknown self-check step \"%s\"", qPrintable(step));
    groups_.emplace_back(step, std::move(function));
}

void Groups::run(const Step& step, Run& run) const
{
    const std::size_t at = place(step);
    const bool isolated
        = at < order().size() && order()[at].second != Phase::TestV5 && order()[at].second != Phase::DockTests;
    const ReportedFile reported(isolated ? "V1Tests" : "Tests");
    for (const auto& [name, function] : groups_)
        if (name == step)
            function(run);
}

bool Groups::has(const Step& step) const
{
    return std::any_of(groups_.begin(), groups_.end(), [&step](const auto& group) { return group.first == step; });
}

std::vector<Step> Groups::steps() const
{
    std::vector<Step> result;
    for (const auto& [step, phase] : order())
        if (has(step))
            result.push_back(step);
    return result;
}

Groups& Groups::builtIn()
{
    static Groups groups;
    return groups;
}

} // namespace selfcheck
