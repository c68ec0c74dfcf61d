#include "dock/ShelfController.h"

#include "agents/QuarnUpdates.h"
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

// The own dock comes back when it was on at the last quit.
bool ShelfController::resume()
{
    active = DockPrefs::dockResume.value();
    return active;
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
void ShelfController::showNotice(Card* card, const std::optional<QString>&, const QImage&)
{
    if (card && (card->job || card->slackRoom()))
        noticeCard = card;
}

void ShelfController::endNotice(std::optional<QUuid>, bool)
{
    noticeCard = nullptr;
}
