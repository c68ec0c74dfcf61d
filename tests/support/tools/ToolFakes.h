#pragma once

#include "support/Fakes.h"
#include "tools/FanSession.h"
#include "tools/KeyboardCleaner.h"
#include "tools/QuickTools.h"
#include "tools/Tracker.h"

#include <QObject>

// The quick tools' fakes: the hub, the fan session, the keyboard cleaner and the tracker.

// A controller's change notification reaches the hub's, as the features wire it.
template <class T> void relay(QuickTools& tools, T* controller)
{
    QObject::connect(controller, &T::changed, &tools, &QuickTools::changed);
}

class FakeFans : public FanSession {
public:
    explicit FakeFans(CallLog& log);
    void refresh(Model& model) override;
    void stop() override;

private:
    CallLog& log_;
};

class FakeCleaner : public KeyboardCleaner {
public:
    explicit FakeCleaner(CallLog& log);
    void stop() override;

private:
    CallLog& log_;
};

// Made after its controllers (its creation steps run first), as the hub is.
class FakeQuickTools : public QuickTools {
public:
    explicit FakeQuickTools(CallLog& log);
    void reconcile() override;
    void sleepAgain() override;
    bool capture() override;
    void loadAudio(Model& model) override;

private:
    CallLog& log_;
};

class FakeTracker : public Tracker {
public:
    FakeTracker(CallLog& log, Defaults& store);
    void finish() override;
    QList<Row> rows(Model& model, const QString& text) override;

private:
    CallLog& log_;
};
