#pragma once

#include "base/Record.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class CanvasDesktop;
class CanvasController;
class TilingSession;
class VoiceController;
class FanSession;
class KeyboardCleaner;

// The feature hub of the built-in tool plug-ins. It owns the canvas, tiling,
// voice, fan and keyboard-cleaner controllers for the life of the process.
class QuickTools : public QObject {
    Q_OBJECT
public:
    QuickTools();
    ~QuickTools() override;

    // Created in this order.
    std::unique_ptr<CanvasDesktop> desktop;
    std::unique_ptr<CanvasController> canvas;
    std::unique_ptr<TilingSession> tiling;
    std::unique_ptr<VoiceController> voice;
    std::unique_ptr<FanSession> fans;
    std::unique_ptr<KeyboardCleaner> cleaner;

    // Stops every built-in feature whose plug-in is off; the clipboard poll
    // follows "clipboard" and the setting "clipRecord".
    void reconcile();
    void awake(int minutes);
    void sleepAgain();
    bool capture();
    // Blocking: runs "/bin/ps". Throws Failure.
    QList<Record> processes();

    // End of the running keep-awake (monotonic seconds), 0 when none runs.
    double awakeUntil = 0;
    bool clipboardPolling = false;

Q_SIGNALS:
    void changed();
};
