#include "dock/ShelfController.h"

#include "agents/QuarnUpdates.h"
#include "panel/Probe.h"
#include "plugins/Plugins.h"

void ShelfStrip::exitSoon() { probe::note(QStringLiteral("ShelfStrip.exitSoon")); }
void ShelfStrip::populate() { probe::note(QStringLiteral("ShelfStrip.populate")); }

ShelfController::ShelfController() : questions(std::make_unique<QuarnQuestions>()) {}
ShelfController::~ShelfController() = default;

bool ShelfController::resume() { return false; }

void ShelfController::stop()
{
    probe::note(QStringLiteral("ShelfController.stop"));
    active = false;
    Q_EMIT changed();
}

void ShelfController::syncPlugin()
{
    probe::note(QStringLiteral("ShelfController.syncPlugin"));
    if (active && !plugins().enabled(QStringLiteral("dock")))
        stop();
}

void ShelfController::updateQuery() { probe::note(QStringLiteral("ShelfController.updateQuery")); }
void ShelfController::endSearch() { probe::note(QStringLiteral("ShelfController.endSearch")); }
bool ShelfController::usesField() const { return active && inputStrip && inputStrip->field; }
QWidget* ShelfController::anchor() const { return inputStrip ? inputStrip->panel.data() : nullptr; }
void ShelfController::position(QWidget*, ShelfStrip*) {}
void ShelfController::closeStack() { probe::note(QStringLiteral("ShelfController.closeStack")); }
void ShelfController::updateQuestionLayout() { probe::note(QStringLiteral("ShelfController.updateQuestionLayout")); }
void ShelfController::endNotice(bool) {}
