#include "dock/ShelfController.h"

#include "agents/QuarnQuestions.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "dock/DockLease.h"
#include "dock/DockPrefs.h"
#include "panel/views/Card.h"
#include "plugins/Plugins.h"

void ShelfStrip::exitSoon() { }
void ShelfStrip::populate() { }

ShelfController::ShelfController()
    : questions(std::make_unique<QuarnQuestions>())
    , lease(std::make_unique<DockLease>())
{
}
ShelfController::~ShelfController() = default;

// The own dock comes back when it was on at the last quit. This build has no dock
// style to start it with (and so never took the system Dock's lease): it stays
// off, and the search bar is pinned again at launch when it had been pinned before.
bool ShelfController::resume()
{
    if (DockPrefs::shelfMode.value()) {
        DockPrefs::shelfMode.set(false);
        if (DockPrefs::shelfWasPinned.value())
            DockPrefs::dockResume.set(true);
    }
    return false;
}

void ShelfController::stop()
{
    active = false;
    Q_EMIT changed();
}

void ShelfController::syncPlugin()
{
    if (active && !plugins().enabled(QStringLiteral("dock")))
        stop();
}

void ShelfController::updateQuery() { }
void ShelfController::endSearch() { }
bool ShelfController::usesField() const
{
    return active && inputStrip && inputStrip->field;
}
QWidget* ShelfController::anchor() const
{
    return inputStrip ? inputStrip->panel.data() : nullptr;
}
void ShelfController::position(QWidget*, ShelfStrip*) { }
void ShelfController::closeStack() { }
void ShelfController::updateQuestionLayout() { }
void ShelfController::updateToolBadges() { }
void ShelfController::showNotice(Card* card, const std::optional<QString>&, const QImage&)
{
    if (card && (card->job || card->slackRoom()))
        noticeCard = card;
}

void ShelfController::endNotice(std::optional<QUuid>, bool)
{
    noticeCard = nullptr;
}
