#pragma once

#include "base/Clock.h"
#include "base/Owned.h"
#include "base/Record.h"
#include "base/Steps.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

class CanvasDesktop;
class CanvasController;
class TilingSession;
class VoiceController;
class FanSession;
class KeyboardCleaner;
class Model;
struct Capture;

// The feature hub of the built-in tool plug-ins. It owns the canvas, tiling,
// voice, fan and keyboard-cleaner controllers for the life of the process; each
// of them is made, and stopped when its plug-in is off, by its own folder
// (creation() and reconciling()), so the hub needs none of their headers. It
// holds what the small tools keep: the clipboard history, keep-awake and the
// picked colours. changed() also carries the controllers' own change
// notifications. Main thread.
class QuickTools : public QObject {
    Q_OBJECT
public:
    // One entry of the clipboard history: a text or the PNG data of an image.
    struct Clip {
        QUuid id;
        std::optional<QString> text;
        std::optional<QByteArray> image;
        // Puts the entry back on the pasteboard (the next capture takes it again).
        void restore() const;
    };

    QuickTools();
    ~QuickTools() override;

    // Created in this order.
    Owned<CanvasDesktop> desktop = noOwned<CanvasDesktop>();
    Owned<CanvasController> canvas = noOwned<CanvasController>();
    Owned<TilingSession> tiling = noOwned<TilingSession>();
    Owned<VoiceController> voice = noOwned<VoiceController>();
    Owned<FanSession> fans = noOwned<FanSession>();
    Owned<KeyboardCleaner> cleaner = noOwned<KeyboardCleaner>();

    // Newest first: at most 24 entries, the images together at most 8,000,000
    // bytes, no two texts alike. In memory only.
    QList<Clip> clips;
    // The pasteboard's change count last looked at; -1: the next look counts as a change.
    qint64 lastChange = -1;
    // The clipboard poll, while it runs.
    TimerHandle timer;
    // Ends keep-awake when its time is up.
    TimerHandle awakeTimer;
    // The power activity held while keep-awake runs.
    std::optional<quint64> activity;
    // When the running keep-awake ends; none while it is off.
    std::optional<QDateTime> until;
    // The colour pick under way.
    std::optional<QUuid> sampler;
    // Picked colours, newest first, at most 12: "#RRGGBB · RGB r, g, b".
    QStringList colors;
    // The panel model that owns the hub: the poll asks it whether the screens
    // sleep and which page shows. Set by the model's creation step.
    Model* model = nullptr;

    // "desktop", "canvas", "tiling", "voice", "fans", "cleaner", then "links"
    // (the controllers that know each other meet).
    static Steps<QuickTools&>& creation();
    // What reconcile() asks the registry, in this order: "canvas", "tiling",
    // "voice", "fans", "cleaner", "awake", "palette", "clipboard".
    static Steps<QuickTools&>& reconciling();

    // Stops every built-in feature whose plug-in is off; the clipboard poll
    // follows "clipboard" and the setting "clipRecord".
    virtual void reconcile();
    // Keeps the machine and its display awake for that long, replacing a running
    // keep-awake; false when the system offers nothing that holds it awake.
    bool awake(int minutes);
    virtual void sleepAgain();
    // Takes the pasteboard's item into the history; true when an entry was added.
    virtual bool capture();
    // One tick of the clipboard poll.
    void poll();

    // The text in a selected area of the screen (the selection's image). Blocking;
    // throws Failure.
    static QString captureOCR(const Capture& area);
    // The text recognised in an image file, its lines joined by line feeds.
    // Blocking; throws Failure.
    static QString recognize(const QUrl& image);
    // Writes a copy of the image, its longest side at most `size` pixels, as "jpg"
    // or "png" next to the original, never over another file; the copy's URL.
    // Blocking; throws Failure.
    static QUrl convert(const QUrl& image, const QString& format, int size);
    // The running regular applications with their processor share and memory,
    // busiest first. Blocking; throws Failure.
    static QList<Record> processes();
    // The audio page's rows (Model.loadAudio).
    virtual void loadAudio(Model& model);

Q_SIGNALS:
    void changed();
    // The keyboard cleaner starts a session (a running dictation ends).
    void cleanerBeginning();
};
