/*
 * Supplies the quick tools with a canvas desktop and a canvas controller that leave a trace in the
 * call log and otherwise run the real code. The controller logs only its creation, so it keeps no
 * reference to the log.
 */
#include "support/canvas/CanvasFakes.h"

#include "support/tools/ToolFakes.h"

FakeCanvasDesktop::FakeCanvasDesktop(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("CanvasDesktop"));
}

void FakeCanvasDesktop::stop(bool wait)
{
    // The entry is the same whether or not the caller waits.
    log_.add(QStringLiteral("CanvasDesktop.stop"));
    CanvasDesktop::stop(wait);
}

FakeCanvasController::FakeCanvasController(CallLog& log)
{
    log.add(QStringLiteral("CanvasController"));
}

namespace {
const FakesRegistration canvasFakes([](FeatureFakes& fakes, CallLog& log) {
    fakes.tools("desktop", [&log](QuickTools& t) {
        t.desktop = makeOwned<CanvasDesktop, FakeCanvasDesktop>(log);
        // Passes the desktop's state changes on as changes of the tools; the connection ends when
        // either object is destroyed.
        QObject::connect(t.desktop.get(), &CanvasDesktop::stateChanged, &t, &QuickTools::changed);
    });
    fakes.tools("canvas", [&log](QuickTools& t) {
        t.canvas = makeOwned<CanvasController, FakeCanvasController>(log);
        relay(t, t.canvas.get());
    });
});
} // namespace
