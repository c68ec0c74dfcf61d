#pragma once

#include "base/Owned.h"
#include "base/Record.h"
#include "base/Steps.h"

#include <QList>
#include <QObject>
#include <QString>

class CanvasDesktop;
class CanvasController;
class TilingSession;
class VoiceController;
class FanSession;
class KeyboardCleaner;
class Model;

// The feature hub of the built-in tool plug-ins. It owns the canvas, tiling,
// voice, fan and keyboard-cleaner controllers for the life of the process; each
// of them is made, and stopped when its plug-in is off, by its own folder
// (creation() and reconciling()), so the hub needs none of their headers.
// changed() also carries the controllers' own change notifications.
class QuickTools : public QObject {
    Q_OBJECT
public:
    QuickTools();
    ~QuickTools() override;

    // Created in this order.
    Owned<CanvasDesktop> desktop = noOwned<CanvasDesktop>();
    Owned<CanvasController> canvas = noOwned<CanvasController>();
    Owned<TilingSession> tiling = noOwned<TilingSession>();
    Owned<VoiceController> voice = noOwned<VoiceController>();
    Owned<FanSession> fans = noOwned<FanSession>();
    Owned<KeyboardCleaner> cleaner = noOwned<KeyboardCleaner>();

    // "desktop", "canvas", "tiling", "voice", "fans", "cleaner", then "links"
    // (the controllers that know each other meet).
    static Steps<QuickTools&>& creation();
    // What reconcile() stops while its plug-in is off: "canvas", "tiling",
    // "voice", "fans", "cleaner", "awake", "clipboard".
    static Steps<QuickTools&>& reconciling();

    // Stops every built-in feature whose plug-in is off; the clipboard poll
    // follows "clipboard" and the setting "clipRecord".
    virtual void reconcile();
    void awake(int minutes);
    virtual void sleepAgain();
    virtual bool capture();
    // Blocking: runs "/bin/ps". Throws Failure.
    QList<Record> processes();
    // The audio page's devices (Model.loadAudio).
    virtual void loadAudio(Model& model);

    // End of the running keep-awake (monotonic seconds), 0 when none runs.
    double awakeUntil = 0;
    bool clipboardPolling = false;

Q_SIGNALS:
    void changed();
};
