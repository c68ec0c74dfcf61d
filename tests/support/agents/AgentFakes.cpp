#include "support/agents/AgentFakes.h"

#include "base/Record.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

FakeConversationBook::FakeConversationBook(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("ConversationBook"));
}

void FakeConversationBook::restore()
{
    // Logged before the real method runs, so anything that method logs in turn comes after this
    // entry.
    log_.add(QStringLiteral("ConversationBook.restore"));
    ConversationBook::restore();
}

void FakeConversationBook::save()
{
    log_.add(QStringLiteral("ConversationBook.save"));
    ConversationBook::save();
}

void FakeConversationBook::shutdown()
{
    log_.add(QStringLiteral("ConversationBook.shutdown"));
    ConversationBook::shutdown();
}

void FakeConversationBook::refreshAgents(const QList<Chat>& chats)
{
    log_.add(QStringLiteral("ConversationBook.refreshAgents"));
    ConversationBook::refreshAgents(chats);
}

void FakeConversationBook::detachAgents()
{
    log_.add(QStringLiteral("ConversationBook.detachAgents"));
    ConversationBook::detachAgents();
}

void FakeConversationBook::send(Model& model)
{
    log_.add(QStringLiteral("ConversationBook.send"));
    ConversationBook::send(model);
}

void FakeConversationBook::loadProfiles(Model& model)
{
    // This entry and the one of chooseModel begin with "Model.", not with the class name;
    // expectations have to use that text.
    log_.add(QStringLiteral("Model.loadProfiles"));
    ConversationBook::loadProfiles(model);
}

void FakeConversationBook::chooseModel(Model& model, const Record& profile)
{
    // The profile's id is part of the entry, so a test can tell which one was chosen.
    log_.add(QStringLiteral("Model.chooseModel ") + profile.id);
    ConversationBook::chooseModel(model, profile);
}

FakeQuarnUpdates::FakeQuarnUpdates(CallLog& log, Model& model)
    : QuarnUpdates(model)
    , log_(log)
{
    log_.add(QStringLiteral("QuarnUpdates"));
}

void FakeQuarnUpdates::configure()
{
    log_.add(QStringLiteral("QuarnUpdates.configure"));
    // Read from the plug-ins at each call; a later switch of the plug-in shows only after the next
    // configure.
    running_ = plugins().enabled(QStringLiteral("quarn"));
}

void FakeQuarnUpdates::stop()
{
    log_.add(QStringLiteral("QuarnUpdates.stop"));
    running_ = false;
}

void FakeQuarnUpdates::updateChats(Model& model)
{
    log_.add(QStringLiteral("Model.updateChats"));
    // With a listener set, the call is logged but the chats are not marked as loaded.
    if (model.listener)
        return;
    model.loadedChats = true;
}

void FakeQuarnQuestions::reset()
{
    log_.add(QStringLiteral("QuarnQuestions.reset"));
    QuarnQuestions::reset();
}

namespace {
// Nothing refers to this object by name; its constructor does the work during static
// initialization. The makers keep a reference to the log, which must outlive them and the fakes
// they build.
const FakesRegistration agentsFakes([](FeatureFakes& fakes, CallLog& log) {
    fakes.model("conversations", [&log](Model& m) {
        m.conversations = makeOwned<ConversationBook, FakeConversationBook>(log);
        // The book gets its owner before the model starts to follow its changes.
        m.conversations->owner = &m;
        m.follow(m.conversations.get(), &ConversationBook::changed);
    });
    fakes.model("quarnStream", [&log](Model& m) { m.quarnStream = makeOwned<QuarnUpdates, FakeQuarnUpdates>(log, m); });
});
} // namespace
