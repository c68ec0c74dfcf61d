#include "agents/QuarnUpdates.h"

#include "base/Probe.h"
#include "plugins/Plugins.h"

QuarnUpdates::QuarnUpdates()
{
    probe::note(QStringLiteral("QuarnUpdates"));
}

void QuarnUpdates::configure()
{
    probe::note(QStringLiteral("QuarnUpdates.configure"));
    running_ = plugins().enabled(QStringLiteral("quarn"));
}

void QuarnUpdates::stop()
{
    probe::note(QStringLiteral("QuarnUpdates.stop"));
    running_ = false;
}

void QuarnQuestions::reset()
{
    probe::note(QStringLiteral("QuarnQuestions.reset"));
    items.clear();
    Q_EMIT changed();
}
