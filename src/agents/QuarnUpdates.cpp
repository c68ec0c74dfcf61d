#include "agents/QuarnUpdates.h"

#include "panel/Model.h"
#include "plugins/Plugins.h"

QuarnUpdates::QuarnUpdates() = default;

void QuarnUpdates::configure()
{
    running_ = plugins().enabled(QStringLiteral("quarn"));
}

void QuarnUpdates::stop()
{
    running_ = false;
}

void QuarnUpdates::updateChats(Model& model)
{
    if (model.listener)
        return;
    model.loadedChats = true;
}

void QuarnQuestions::reset()
{
    items.clear();
    Q_EMIT changed();
}
