/*
 * Wraps the dock's strip, lease, shelf and pinned bar so that each overridden call is written to
 * the call log before the real method runs. Because the log line comes first, nested calls appear
 * in the order they were entered. The one override that can skip the real code is the shelf's
 * resume, steered by a flag the test sets.
 */
#include "support/dock/DockFakes.h"

#include "panel/Model.h"

void FakeShelfStrip::exitSoon()
{
    log_.add(QStringLiteral("ShelfStrip.exitSoon"));
    ShelfStrip::exitSoon();
}

void FakeShelfStrip::populate()
{
    log_.add(QStringLiteral("ShelfStrip.populate"));
    ShelfStrip::populate();
}

void FakeShelfStrip::updateTiles()
{
    log_.add(QStringLiteral("ShelfStrip.updateTiles"));
    ShelfStrip::updateTiles();
}

void FakeShelfStrip::destroy()
{
    log_.add(QStringLiteral("ShelfStrip.destroy"));
    ShelfStrip::destroy();
}

void FakeDockLease::restore(bool restartNow)
{
    // The two texts keep an immediate restart apart from a plain restore; a test must expect the
    // exact one.
    log_.add(restartNow ? QStringLiteral("DockLease.restore now") : QStringLiteral("DockLease.restore"));
    DockLease::restore(restartNow);
}

FakeShelf::FakeShelf(CallLog& log)
    : log_(log)
{
    // The base part is already built here, so this replaces whatever question list and lease it
    // holds. Calls made through these members from now on reach the logging fakes.
    questions = std::make_unique<FakeQuarnQuestions>(log);
    lease = std::make_unique<FakeDockLease>(log);
}

bool FakeShelf::resume()
{
    log_.add(QStringLiteral("ShelfController.resume"));
    // With the flag set, the shelf only becomes active and reports success; none of the real
    // resume runs. The flag is false by default and has to be set before the call.
    if (!resumes)
        return ShelfController::resume();
    active = true;
    return true;
}

void FakeShelf::stop()
{
    log_.add(QStringLiteral("ShelfController.stop"));
    ShelfController::stop();
}

void FakeShelf::syncPlugin()
{
    log_.add(QStringLiteral("ShelfController.syncPlugin"));
    ShelfController::syncPlugin();
}

void FakeShelf::updateQuery()
{
    log_.add(QStringLiteral("ShelfController.updateQuery"));
    ShelfController::updateQuery();
}

void FakeShelf::endSearch()
{
    log_.add(QStringLiteral("ShelfController.endSearch"));
    ShelfController::endSearch();
}

void FakeShelf::closeStack()
{
    log_.add(QStringLiteral("ShelfController.closeStack"));
    ShelfController::closeStack();
}

void FakeShelf::updateQuestionLayout()
{
    log_.add(QStringLiteral("ShelfController.updateQuestionLayout"));
    ShelfController::updateQuestionLayout();
}

void FakeShelf::updateToolBadges()
{
    log_.add(QStringLiteral("ShelfController.updateToolBadges"));
    ShelfController::updateToolBadges();
}

void FakeShelf::showNotice(Card* card, const std::optional<QString>& sender, const QImage& photo)
{
    // Only the call is logged; card, sender and photo go on to the real method unrecorded.
    log_.add(QStringLiteral("ShelfController.showNotice"));
    ShelfController::showNotice(card, sender, photo);
}

void FakeShelf::endNotice(std::optional<QUuid> ifID, bool immediate)
{
    // An end by id and an end without one leave the same entry, as do immediate and gradual ones.
    log_.add(QStringLiteral("ShelfController.endNotice"));
    ShelfController::endNotice(ifID, immediate);
}

void FakePin::open()
{
    log_.add(QStringLiteral("PinController.open"));
    PinController::open();
}

void FakePin::resume()
{
    log_.add(QStringLiteral("PinController.resume"));
    PinController::resume();
}

void FakePin::cleanup()
{
    log_.add(QStringLiteral("PinController.cleanup"));
    PinController::cleanup();
}
