#include "dock/ShelfController.h"

#include "agents/QuarnUpdates.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Probe.h"
#include "dock/DockPrefs.h"
#include "panel/views/Card.h"
#include "plugins/Plugins.h"

void ShelfStrip::exitSoon()
{
    probe::note(QStringLiteral("ShelfStrip.exitSoon"));
}
void ShelfStrip::populate()
{
    probe::note(QStringLiteral("ShelfStrip.populate"));
}

ShelfController::ShelfController()
    : questions(std::make_unique<QuarnQuestions>())
{
}
ShelfController::~ShelfController() = default;

// The own dock comes back when it was on at the last quit.
bool ShelfController::resume()
{
    probe::note(QStringLiteral("ShelfController.resume"));
    active = DockPrefs::dockResume.value();
    return active;
}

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

void ShelfController::updateQuery()
{
    probe::note(QStringLiteral("ShelfController.updateQuery"));
}
void ShelfController::endSearch()
{
    probe::note(QStringLiteral("ShelfController.endSearch"));
}
bool ShelfController::usesField() const
{
    return active && inputStrip && inputStrip->field;
}
QWidget* ShelfController::anchor() const
{
    return inputStrip ? inputStrip->panel.data() : nullptr;
}
void ShelfController::position(QWidget*, ShelfStrip*) { }
void ShelfController::closeStack()
{
    probe::note(QStringLiteral("ShelfController.closeStack"));
}
void ShelfController::updateQuestionLayout()
{
    probe::note(QStringLiteral("ShelfController.updateQuestionLayout"));
}
void ShelfController::showNotice(Card* card, const std::optional<QString>&, const QImage&)
{
    probe::note(QStringLiteral("ShelfController.showNotice"));
    if (card && (card->job || card->slackRoom()))
        noticeCard = card;
}

void ShelfController::endNotice(std::optional<QUuid>, bool)
{
    probe::note(QStringLiteral("ShelfController.endNotice"));
    noticeCard = nullptr;
}
