#include "selfcheck/SelfCheck.h"

#include "selfcheck/Check.h"
#include "selfcheck/Tests.h"
#include "selfcheck/V1Tests.h"

#include "base/Failure.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

namespace selfcheck {

int runChecks(const Groups& groups, Run& run)
{
    testV5(groups, run);
    dockTests(groups, run);
    try {
        isolatedTests(groups, run);
    } catch (const std::exception& error) {
        say({ QStringLiteral("Test fehlgeschlagen"), errorText(error) });
        return 1;
    }
    return 0;
}

} // namespace selfcheck

int runSelfChecks(const LaunchOptions& options, Model& model)
{
    selfcheck::Run run;
    run.options = options;
    run.global = &plugins();
    run.model = &model;
    return selfcheck::runChecks(selfcheck::Groups::builtIn(), run);
}
