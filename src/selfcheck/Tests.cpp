#include "selfcheck/Tests.h"

#include "selfcheck/Check.h"

namespace selfcheck {

void testV5(const Groups& groups, Run& run)
{
    for (Step step : {Step::LocalizedSearch, Step::FileIndex, Step::BaseCommands, Step::PluginDiscovery, Step::Tracker})
        groups.run(step, run);
}

void dockTests(const Groups& groups, Run& run)
{
    for (Step step : {Step::QuestionParser, Step::DockMenuCommands, Step::SearchEdges, Step::DockShortcuts,
                      Step::DockSlotGeometry})
        groups.run(step, run);
}

} // namespace selfcheck
