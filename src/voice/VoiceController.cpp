#include "voice/VoiceController.h"

#include "agents/ConversationBook.h"
#include "base/Queues.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "platform/Accessibility.h"
#include "platform/Keyboards.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "tools/KeyboardCleaner.h"
#include "tools/QuickTools.h"
#include "voice/VoiceDrafts.h"
#include "voice/VoiceMicrophone.h"
#include "voice/VoicePrefs.h"
#include "voice/VoiceSettings.h"
#include "voice/VoiceSpeaker.h"
#include "voice/VoiceSpeech.h"

#include <QJsonObject>
#include <QPointer>

const QString VoiceController::quarnBundle = QStringLiteral("quarn.desktop");

namespace {

const QString title = QStringLiteral("Voice");
const QString voiceID = QStringLiteral("voice");

// Virtual key codes and modifier masks of the dictation keys.
constexpr quint32 keyV = 9;
constexpr quint32 keyA = 0;
constexpr quint32 keyEscape = 53;
constexpr quint32 option = hotkey::optionKey;
constexpr quint32 optionShift = hotkey::optionKey | hotkey::shiftKey;
constexpr quint32 controlOption = hotkey::controlKey | hotkey::optionKey;
constexpr quint32 controlOptionShift = hotkey::controlKey | hotkey::optionKey | hotkey::shiftKey;

bool voiceActive()
{
    return plugins().enabled(voiceID);
}

QList<double> rest()
{
    return QList<double>(15, 0.0);
}

} // namespace

VoiceController::VoiceController()
    : levels_(rest())
{
}

VoiceController::~VoiceController()
{
    activeID.reset();
    if (mic)
        mic->release();
    if (speech)
        speech->cancel();
}

Model* VoiceController::model() const
{
    return hub ? hub->model : nullptr;
}

// --- observable fields ---

void VoiceController::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    Q_EMIT changed();
}

void VoiceController::setLevels(const QList<double>& levels)
{
    if (levels_ == levels)
        return;
    levels_ = levels;
    Q_EMIT changed();
}

void VoiceController::setPhase(const QString& phase)
{
    if (phase_ == phase)
        return;
    phase_ = phase;
    Q_EMIT changed();
}

void VoiceController::setLive(bool live)
{
    if (live_ == live)
        return;
    live_ = live;
    Q_EMIT changed();
}

// --- hot keys ---

void VoiceController::registerKey(quint32 id, quint32 keyCode, quint32 modifiers)
{
    HotKeyRef ref = 0;
    if (hotKeys().registerHotKey(keyCode, modifiers, HotKeyID { signature, id }, &ref) == hotkey::noErr)
        keys[id] = ref;
}

void VoiceController::configure(bool on)
{
    if (configured == on)
        return;
    configured = on;
    if (!on) {
        cancel();
        pending.reset();
        for (const auto& entry : keys)
            hotKeys().unregisterHotKey(entry.second);
        keys.clear();
        Q_EMIT changed();
        return;
    }
    registerDictationKeys();
}

void VoiceController::registerDictationKeys()
{
    const bool control = VoicePrefs::voiceControl.value();
    registerKey(VoiceMode::dictate, keyV, control ? controlOption : option);
    registerKey(VoiceMode::improve, keyV, control ? controlOptionShift : optionShift);
    registerKey(VoiceMode::agent, keyA, control ? controlOption : option);
    Q_EMIT changed();
    for (quint32 id = VoiceMode::dictate; id <= VoiceMode::agent; ++id)
        if (!keys.contains(id)) {
            appShell().toast(title, QStringLiteral("Kürzel belegt. Unter /voice kannst du wechseln."));
            return;
        }
}

void VoiceController::rebind(bool active)
{
    if (!configured) {
        if (active)
            configure(true);
        return;
    }
    for (quint32 id = VoiceMode::dictate; id <= VoiceMode::agent; ++id) {
        const auto entry = keys.find(id);
        if (entry == keys.end())
            continue;
        hotKeys().unregisterHotKey(entry->second);
        keys.erase(entry);
    }
    if (!active) {
        configure(false);
        return;
    }
    registerDictationKeys();
}

QString VoiceController::shortcut(VoiceMode mode) const
{
    if (configured && !keys.contains(mode.raw()))
        return QStringLiteral("Belegt");
    QString text = VoicePrefs::voiceControl.value() ? QStringLiteral("⌃ ⌥") : QStringLiteral("⌥");
    switch (mode) {
    case VoiceMode::improve:
        return text + QStringLiteral(" ⇧ V");
    case VoiceMode::agent:
        return text + QStringLiteral(" A");
    default:
        return text + QStringLiteral(" V");
    }
}

void VoiceController::key(quint32 id, bool down)
{
    if (!configured || !voiceActive())
        return;
    if (id < 90) {
        if (down) {
            if (activeID)
                return;
            const std::optional<VoiceMode> requested = VoiceMode::fromRaw(id);
            if (requested)
                begin(*requested, id, std::nullopt);
        } else if (held == id) {
            finish();
        }
        return;
    }
    if (down)
        cancel();
}

// --- settings ---

QMap<QString, qint64> VoiceController::profiles()
{
    const QJsonValue stored = VoicePrefs::voiceApps.value();
    QMap<QString, qint64> map;
    if (!stored.isObject())
        return map;
    const QJsonObject object = stored.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        const double number = value.toDouble();
        if (!value.isDouble() || number != double(qint64(number)))
            return {};
        map.insert(it.key(), qint64(number));
    }
    return map;
}

VoiceProcessing VoiceController::processing()
{
    return VoiceProcessing::fromStored(VoiceSettings::processing()).value_or(VoiceProcessing::clean);
}

VoiceWords VoiceController::words()
{
    if (const std::optional<QMap<QString, QString>> stored = VoicePrefs::voiceWords.stored())
        return *stored;
    return { { QStringLiteral("quarren"), QStringLiteral("Quarn") },
        { QStringLiteral("del vane"), QStringLiteral("Delvane") } };
}

QString VoiceController::language()
{
    return VoicePrefs::voiceLanguage.value();
}

// --- the session ---

void VoiceController::begin(VoiceMode requested, std::optional<quint32> hold, std::optional<QUuid> conversation)
{
    // The gates, in order: idle and on, the plug-in, the keyboard cleaner, the
    // screens, secure input. The sound server asks for no microphone permission.
    if (activeID || !configured)
        return;
    if (!voiceActive())
        return;
    if (hub && hub->cleaner && hub->cleaner->panel)
        return;
    Model* panel = model();
    if (panel && panel->screenAsleep)
        return;
    if (keyboards().secureInput())
        return;

    if (speaker)
        speaker->stop();
    const QUuid id = QUuid::createUuid();
    activeID = id;
    held = hold;
    const std::optional<RunningApp> front = workspace().frontmost();
    bundle = front ? front->bundleId : QString();
    mode = requested;
    if (mode == VoiceMode::dictate) {
        const QMap<QString, qint64> apps = profiles();
        const auto entry = apps.constFind(bundle);
        if (entry != apps.cend() && *entry >= 1 && *entry <= 4)
            mode = *VoiceMode::fromRaw(quint32(*entry));
    }
    const VoiceProcessing effective = processing().effective(mode);
    const VoiceWords chosen
        = (VoicePrefs::voiceRaw.value() || effective == VoiceProcessing::original) ? VoiceWords {} : words();
    if (effective == VoiceProcessing::smart)
        mode = VoiceMode::improve;
    const bool own = appShell().active() && appShell().panelVisible();
    if (mode == VoiceMode::dictate && own) {
        editor = VoiceEditor::capture();
        if (!editor && panel && panel->route() == QStringLiteral("Chat"))
            mode = VoiceMode::agent;
    }
    if (mode == VoiceMode::agent) {
        if (conversation) {
            chatID = conversation;
        } else if (panel && panel->conversations) {
            const ConversationBook& book = *panel->conversations;
            const Conversation* selected = book.current();
            const bool quarnFront = bundle == quarnBundle;
            if (!(quarnFront && (!book.index() || !selected || !selected->agentID)))
                chatID = book.selected;
        }
    }
    if (mode == VoiceMode::dictate && !own && front && front->pid != workspace().ownPid() && accessibility().trusted()
        && !keyboards().secureInput()) {
        if (const std::optional<AXElement> field = VoiceTarget::focus(front->pid))
            destination = VoiceTarget { front->pid, *field, VoiceTarget::caret(*field) };
    }

    setText(QString());
    setLevels(rest());
    setPhase(QStringLiteral("Voice wird vorbereitet …"));
    lastPreview = 0;
    lastLevel = 0;
    if (mode == VoiceMode::dictate) {
        stream.emplace();
        stream->local = editor;
        stream->original = editor ? std::nullopt : destination;
    } else if (!hold) {
        showHUD();
    }
    registerKey(90, keyEscape, 0);
    registerKey(91, keyEscape, option);
    registerKey(92, keyEscape, optionShift);
    if (VoicePrefs::voiceControl.value()) {
        registerKey(93, keyEscape, controlOption);
        registerKey(94, keyEscape, controlOptionShift);
    }
    startTimeout(id, preparingLimit);
    const QString spoken = language();
    work = std::make_shared<VoiceWork>();
    const std::shared_ptr<VoiceWork> task = work;
    QPointer<VoiceController> self(this);
    VoiceSpeech::make(spoken, true, this,
        [self, id, task, effective, spoken, chosen](std::shared_ptr<VoiceSpeech> recogniser, const QString& failure) {
            if (!self)
                return;
            if (!failure.isEmpty()) {
                if (self->current(id))
                    self->fail(failure);
                return;
            }
            if (!self->current(id) || task->cancelled)
                return; // the recogniser is dropped with the last reference
            self->run(id, recogniser, effective, spoken, chosen);
        });
}

void VoiceController::run(const QUuid& id, const std::shared_ptr<VoiceSpeech>& recogniser, VoiceProcessing effective,
    const QString& spoken, const VoiceWords& chosen)
{
    speech = recogniser;
    mic = std::make_unique<VoiceMicrophone>();
    QPointer<VoiceController> self(this);
    mic->start(recogniser, [self, id](double value) {
        onMain([self, id, value] {
            if (self)
                self->level(id, value);
        });
    });
    setLive(true);
    QString status = effective.stored();
    if (mode == VoiceMode::agent)
        status += QStringLiteral(" · Chat");
    status += held ? QStringLiteral(" · Loslassen zum Beenden") : QStringLiteral(" · Zum Beenden klicken");
    setPhase(status);
    startTimeout(id, recordingLimit);
    recogniser->run(
        [self, id, effective, spoken, chosen](const QString& text) {
            onMain([self, id, text, effective, spoken, chosen] {
                if (self)
                    self->update(id, text, effective, spoken, chosen);
            });
        },
        [self, id, effective, spoken, chosen](const VoiceRecognition& result) {
            if (!self)
                return;
            if (!result.text) {
                if (self->current(id) && !result.cancelled)
                    self->fail(result.failure);
                return;
            }
            if (!self->current(id))
                return;
            if (self->live()) {
                self->fail(QStringLiteral("Die Aufnahme wurde unterbrochen."));
                return;
            }
            self->deliver(effective.process(*result.text, spoken, chosen));
        });
}

void VoiceController::fail(const QString& message)
{
    cancel();
    appShell().toast(title, message);
}

void VoiceController::level(const QUuid& id, double value)
{
    if (!live() || !current(id))
        return;
    const double now = appClock().now();
    if (now - lastLevel < levelInterval)
        return;
    lastLevel = now;
    if (hud) {
        QList<double> shifted = levels_.mid(1);
        shifted.append(value);
        setLevels(shifted);
    } else {
        showWave(value);
    }
}

void VoiceController::update(
    const QUuid& id, const QString& raw, VoiceProcessing effective, const QString& spoken, const VoiceWords& chosen)
{
    if (!current(id) || !live())
        return;
    if (hud)
        setText(raw.right(textTail));
    if (!stream)
        return;
    const double now = appClock().now();
    if (now - lastPreview < previewInterval)
        return;
    lastPreview = now;
    const QString cleaned = effective.process(raw.trimmed(), spoken, chosen);
    if (stream->finished || stream->interrupted || !stream->incremental())
        return;
    if (!stream->write(cleaned))
        stream->interrupted = true;
}

void VoiceController::finish()
{
    if (!activeID)
        return;
    held.reset();
    if (live()) {
        setLive(false);
        hideWave();
        setPhase(QStringLiteral("Text wird fertiggestellt …"));
        if (mic)
            mic->release();
        if (speech)
            speech->endInput();
        startTimeout(*activeID, finalisingLimit);
        return;
    }
    if (!mic)
        cancel(); // still preparing: a quiet end
}

void VoiceController::cancel()
{
    activeID.reset();
    hideWave();
    if (stream) {
        stream->rollback();
        stream.reset();
    }
    held.reset();
    setLive(false);
    if (speaker)
        speaker->stop();
    if (mic) {
        mic->release();
        mic.reset();
    }
    if (work) {
        work->cancelled = true;
        work.reset();
    }
    if (speech) {
        speech->cancel();
        speech.reset();
    }
    if (timeout) {
        timeout->cancel();
        timeout.reset();
    }
    for (quint32 id = 90; id <= 94; ++id) {
        const auto entry = keys.find(id);
        if (entry == keys.end())
            continue;
        hotKeys().unregisterHotKey(entry->second);
        keys.erase(entry);
    }
    if (hud) {
        // The capsule's own discard button may be what called: it goes once the
        // click is over.
        hud->hide();
        hud.release()->deleteLater();
    }
    destination.reset();
    editor.reset();
    chatID.reset();
    setText(QString());
    setPhase(QString());
}

void VoiceController::startTimeout(const QUuid& id, double seconds)
{
    if (timeout)
        timeout->cancel();
    QPointer<VoiceController> self(this);
    timeout = appClock().after(seconds, this, [self, id] {
        if (!self || !self->current(id))
            return;
        if (self->live()) {
            self->finish();
            return;
        }
        self->cancel();
        appShell().toast(title, QStringLiteral("Zeitlimit erreicht. Bitte /voice öffnen."));
    });
}

void VoiceController::prepare()
{
    const QString spoken = language();
    QPointer<Model> panel(model());
    if (panel)
        panel->notice = QStringLiteral("Apple-Sprachmodell wird vorbereitet …");
    VoiceSpeech::make(spoken, true, this, [panel, spoken](std::shared_ptr<VoiceSpeech>, const QString& failure) {
        if (!panel || !voiceActive())
            return;
        if (failure.isEmpty()) {
            if (language() == spoken)
                panel->notice = QStringLiteral("Sprachmodell bereit");
        } else {
            panel->notice = failure;
        }
    });
}

// --- delivery ---

void VoiceController::deliver(const QString& text)
{
    if (!voiceActive() || text.isEmpty()) {
        cancel();
        appShell().toast(title, QStringLiteral("Keine Sprache erkannt."));
        return;
    }
    if (mode != VoiceMode::dictate) {
        const VoiceMode action = mode;
        const std::optional<QUuid> conversation = chatID;
        cancel();
        finishDraft(text, action, conversation);
        return;
    }
    bool completed = false;
    if (stream)
        completed = stream->complete(text);
    cancel();
    if (!completed)
        recover(text);
}

void VoiceController::recover(const QString& text)
{
    pending = text;
    if (Model* panel = model())
        panel->announce();
    Q_EMIT changed();
    appShell().toast(title,
        accessibility().trusted()
            ? QStringLiteral("Kein sicherer Einfügepunkt. Dein letztes Diktat findest du unter /voice.")
            : QStringLiteral("Bedienungshilfen für Delvane erlauben. Dein Diktat liegt unter /voice."));
}

void VoiceController::finishDraft(const QString& text, VoiceMode action, std::optional<QUuid> conversation)
{
    Model* panel = model();
    if (!panel)
        return;
    switch (action) {
    case VoiceMode::improve:
        VoiceDrafts::improve(*panel, text);
        break;
    case VoiceMode::preview:
        VoiceDrafts::preview(*panel, text, false);
        break;
    case VoiceMode::agent: {
        const ConversationBook* book = panel->conversations.get();
        const Conversation* selected = book ? book->current() : nullptr;
        const bool usable = conversation && selected && book->index() && selected->id == *conversation && !selected->run
            && (!selected->agentID || plugins().enabled(QStringLiteral("quarn")));
        if (usable) {
            panel->openThread(std::nullopt, QString());
            panel->conversations->setDraft(join(panel->conversations->draft(), text));
        } else {
            VoiceDrafts::preview(*panel, text, true);
        }
        break;
    }
    default:
        return;
    }
    appShell().show();
}

QString VoiceController::join(const QString& draft, const QString& text)
{
    if (draft.isEmpty() || draft.back().isSpace())
        return draft + text;
    return draft + u' ' + text;
}

// --- read-aloud ---

bool VoiceController::speaking() const
{
    return speaker && speaker->speaking();
}

void VoiceController::read(const QString& text)
{
    if (speaking()) {
        speaker->stop();
        return;
    }
    if (activeID || text.isEmpty())
        return;
    if (!speaker) {
        speaker = std::make_unique<VoiceSpeaker>();
        connect(speaker.get(), &VoiceSpeaker::changed, this, &VoiceController::changed);
    }
    speaker->speak(VoiceSpeaker::head(text, 12000), language().replace(u'_', u'-'));
}
