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

int runSelfChecks(const QStringList& arguments, Model& model)
{
    selfcheck::Run run;
    run.arguments = arguments;
    run.global = &plugins();
    run.model = &model;
    return selfcheck::runChecks(selfcheck::Groups::builtIn(), run);
}
