// The panel model's operations of the agents subsystem that hand straight on to
// the conversation book and the Quarn stream.
#include "panel/Model.h"

#include "agents/ConversationBook.h"
#include "agents/QuarnUpdates.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/AppShell.h"
#include "panel/PanelPrefs.h"

void Model::updateChats()
{
    quarnStream->updateChats(*this);
}

void Model::loadProfiles()
{
    conversations->loadProfiles(*this);
}

void Model::chooseModel(const Record& profile)
{
    conversations->chooseModel(*this, profile);
}
