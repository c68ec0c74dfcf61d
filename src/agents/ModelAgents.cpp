// The panel model's operations that belong to the agents subsystem: the least
// each page needs until the chat runner and the Quarn client land here.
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
