#pragma once

#include "base/Clock.h"
#include "platform/HotKeys.h"
#include "voice/VoiceEditor.h"
#include "voice/VoiceMode.h"
#include "voice/VoiceProcessing.h"
#include "voice/VoiceStream.h"
#include "voice/VoiceTarget.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class Model;
class QuickTools;
class VoiceMicrophone;
class VoiceSpeaker;
class VoiceSpeech;

// The session body of a running dictation: cancelled by cancel(), looked at once
// the speech model has loaded.
struct VoiceWork {
    bool cancelled = false;
};

// Hold-to-talk dictation: the dictation hot keys, the one running session with its
// capture, recognition, time limit, capsule and live insertion, and where its text
// goes. Main thread.
class VoiceController : public QObject {
    Q_OBJECT
public:
    // The hot-key signature of dictation and the ids of its keys.
    static constexpr quint32 signature = hotkey::signature("DVVO");
    // Capsule text: the tail of the raw recognition.
    static constexpr int textTail = 160;
    // Seconds between two shown levels, and between two live insertions.
    static constexpr double levelInterval = 0.055;
    static constexpr double previewInterval = 0.22;
    // The three limits of a session, in seconds.
    static constexpr double preparingLimit = 20;
    static constexpr double recordingLimit = 120;
    static constexpr double finalisingLimit = 12;
    // The desktop id of the agent terminal's own application.
    static const QString quarnBundle;

    VoiceController();
    ~VoiceController() override;

    // --- stored fields ---
    // The hot keys registered now, by id.
    std::map<quint32, HotKeyRef> keys;
    bool configured = false;
    // The running session; none while idle.
    std::optional<QUuid> activeID;
    // The hot key whose release finishes the session; none for a click start.
    std::optional<quint32> held;
    std::unique_ptr<VoiceMicrophone> mic;
    std::shared_ptr<VoiceSpeech> speech;
    std::shared_ptr<VoiceWork> work;
    std::optional<TimerHandle> timeout;
    std::unique_ptr<QWidget> hud;
    std::optional<VoiceStream> stream;
    double lastPreview = 0;
    double lastLevel = 0;
    bool showingWave = false;
    std::unique_ptr<VoiceSpeaker> speaker;
    std::optional<VoiceTarget> destination;
    std::optional<QUuid> chatID;
    std::optional<VoiceEditor> editor;
    // A finished dictation that could not be delivered; in memory only.
    std::optional<QString> pending;
    VoiceMode mode = VoiceMode::dictate;
    QString bundle;

    // --- observable fields (changed() follows every change) ---
    const QString& text() const { return text_; }
    const QList<double>& levels() const { return levels_; }
    const QString& phase() const { return phase_; }
    bool live() const { return live_; }

    // The hub that owns the controller: its panel model and keyboard cleaner.
    QuickTools* hub = nullptr;

    // --- hot keys ---
    // Switches the dictation hot keys on or off; off also cancels and drops `pending`.
    virtual void configure(bool on);
    // The display text of a mode's hot key ("⌥ V", "⌃ ⌥ ⇧ V"; "Belegt" when taken).
    QString shortcut(VoiceMode mode) const;
    // Registers the dictation keys anew with the stored modifier, when on (or
    // switches them on when `active` and off): a running dictation and `pending` stay.
    void rebind(bool active);
    // A dictation hot key went down or up.
    virtual void key(quint32 id, bool down);

    // --- the session ---
    void begin(VoiceMode requested, std::optional<quint32> hold, std::optional<QUuid> conversation);
    // Stops recording and lets the recogniser finish; the text is then delivered.
    void finish();
    // Ends the session at once without delivering; also silences read-aloud.
    virtual void cancel();
    // Loads the speech model ahead of any session, reporting on the panel's notice line.
    void prepare();

    // --- delivery ---
    void deliver(const QString& text);
    // Keeps an undelivered dictation for the voice page and says why.
    void recover(const QString& text);
    void finishDraft(const QString& text, VoiceMode action, std::optional<QUuid> conversation);
    // The draft and the text with one space between them, unless the draft is
    // empty or ends in white space.
    static QString join(const QString& draft, const QString& text);

    // --- settings as the session reads them ---
    // "voiceApps" as a map; empty when missing or not a map of whole numbers.
    static QMap<QString, qint64> profiles();
    // The chosen clean-up ("voiceProcessing", Clean when unknown).
    static VoiceProcessing processing();
    // "voiceWords", or the built-in rules while it holds no map of texts.
    static VoiceWords words();
    static QString language();

    // --- capsule and waveforms ---
    void showHUD();
    void showWave(double level);
    void hideWave();

    // --- read-aloud ---
    // Reads the text aloud (its first 12,000 characters), or stops reading.
    void read(const QString& text);
    bool speaking() const;

    // Where the capsule would be put on a screen's visible frame.
    static QRectF capsuleFrame(const QRectF& visible, bool dockOn);

Q_SIGNALS:
    void changed();

private:
    void registerKey(quint32 id, quint32 keyCode, quint32 modifiers);
    void registerDictationKeys();
    void startTimeout(const QUuid& id, double seconds);
    bool current(const QUuid& id) const { return activeID == id; }
    void run(const QUuid& id, const std::shared_ptr<VoiceSpeech>& recogniser, VoiceProcessing processing,
        const QString& language, const VoiceWords& words);
    void level(const QUuid& id, double value);
    void update(const QUuid& id, const QString& text, VoiceProcessing processing, const QString& language,
        const VoiceWords& words);
    void fail(const QString& message);
    Model* model() const;

    void setText(const QString& text);
    void setLevels(const QList<double>& levels);
    void setPhase(const QString& phase);
    void setLive(bool live);

    QString text_;
    QList<double> levels_;
    QString phase_;
    bool live_ = false;
};
