/*
 * Puts recording versions of the quick tools, the fans, the keyboard cleaner and the tracker in
 * place of the plain ones. Apart from the fans' refresh, which ends at the log, every recorded
 * call goes on to the real class. The registration also does the wiring each object needs: its
 * model or hub, and the passing on of its changes.
 */
#include "support/tools/ToolFakes.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

FakeFans::FakeFans(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("FanSession"));
}

// Starts no tool: the panel's tests look only at the call.
void FakeFans::refresh(Model&)
{
    log_.add(QStringLiteral("FanSession.refresh"));
}

void FakeFans::stop()
{
    log_.add(QStringLiteral("FanSession.stop"));
    FanSession::stop();
}

FakeCleaner::FakeCleaner(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("KeyboardCleaner"));
}

void FakeCleaner::stop()
{
    log_.add(QStringLiteral("KeyboardCleaner.stop"));
    KeyboardCleaner::stop();
}

FakeQuickTools::FakeQuickTools(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("QuickTools"));
}

void FakeQuickTools::reconcile()
{
    log_.add(QStringLiteral("QuickTools.reconcile"));
    QuickTools::reconcile();
}

void FakeQuickTools::sleepAgain()
{
    log_.add(QStringLiteral("QuickTools.sleepAgain"));
    QuickTools::sleepAgain();
}

bool FakeQuickTools::capture()
{
    log_.add(QStringLiteral("QuickTools.capture"));
    // The result is the real one; only the call is recorded.
    return QuickTools::capture();
}

void FakeQuickTools::loadAudio(Model& model)
{
    log_.add(QStringLiteral("Model.loadAudio"));
    QuickTools::loadAudio(model);
}

// The store goes to the base class, so the tracker works on whichever defaults the caller passes.
FakeTracker::FakeTracker(CallLog& log, Defaults& store)
    : Tracker(store)
    , log_(log)
{
    log_.add(QStringLiteral("Tracker"));
}

void FakeTracker::finish()
{
    log_.add(QStringLiteral("Tracker.finish"));
    Tracker::finish();
}

QList<Row> FakeTracker::rows(Model& model, const QString& text)
{
    log_.add(QStringLiteral("Model.trackRows ") + text);
    return Tracker::rows(model, text);
}

namespace {
const FakesRegistration toolsFakes([](FeatureFakes& fakes, CallLog& log) {
    fakes.model("features", [&log](Model& m) {
        m.features = makeOwned<QuickTools, FakeQuickTools>(log);
        // Set before the model starts to follow the tools, so the back pointer is there by the
        // first change signal.
        m.features->model = &m;
        m.follow(m.features.get(), &QuickTools::changed);
    });
    // The tracker's change callback is the tools folder's: its own step makes a
    // tracker and wires it, and the fake takes the callback over.
    const std::function<void(Model&)> tracker = Model::creation().provided(QStringLiteral("tracker"));
    // The earlier step is looked up before this one is registered under the same name, and is
    // captured by value so it can still be run from inside.
    fakes.model("tracker", [&log, tracker](Model& m) {
        if (tracker)
            tracker(m);
        auto fake = makeOwned<Tracker, FakeTracker>(log, pref());
        // The callback moves over while the first tracker still exists; the assignment below then
        // destroys that one. Without an earlier step or tracker, the fake keeps its own callback.
        if (m.tracker)
            fake->changed = std::move(m.tracker->changed);
        m.tracker = std::move(fake);
    });
    fakes.tools("fans", [&log](QuickTools& t) {
        t.fans = makeOwned<FanSession, FakeFans>(log);
        relay(t, t.fans.get());
    });
    fakes.tools("cleaner", [&log](QuickTools& t) {
        t.cleaner = makeOwned<KeyboardCleaner, FakeCleaner>(log);
        // The cleaner gets its way back to the tools that own it before its changes are relayed.
        t.cleaner->hub = &t;
        relay(t, t.cleaner.get());
    });
});
} // namespace
