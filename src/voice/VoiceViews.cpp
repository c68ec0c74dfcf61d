// The "voice" plug-in's section on its settings page (how a dictated text is
// processed, and the way to the dictation page), the destination bar of a
// dictated text and the voice buttons of a conversation.
#include "agents/ChatViews.h"
#include "agents/ConversationBook.h"
#include "agents/api/Chat.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/Theme.h"
#include "plugins/Plugins.h"
#include "plugins/views/PluginSections.h"
#include "tools/QuickTools.h"
#include "voice/VoiceController.h"
#include "voice/VoiceDrafts.h"
#include "voice/VoicePrefs.h"
#include "voice/VoiceSettings.h"

#include <QBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QPointer>

// The choices are the display texts (second) of the form's pairs, in the form's order. The same
// texts are what voiceSection() stores and compares, so rewording one makes an already stored
// value unknown.
QStringList VoiceSettings::choices()
{
    QStringList list;
    for (const auto& choice : VoicePrefs::voiceProcessing.form.choices)
        list << choice.second;
    return list;
}

QString VoiceSettings::processing()
{
    // A stored text that is no longer among the choices falls back to the default, so callers
    // don't have to handle an unknown value. The stored value itself is left as it is.
    const QString stored = VoicePrefs::voiceProcessing.value();
    return choices().contains(stored) ? stored : VoicePrefs::voiceProcessing.defaultValue();
}

namespace {

// Builds one button per processing choice, working as a radio group. A click writes the preference
// and announces it; the check marks are set apart from that, in the callback given to follow(),
// which reads the preference again.
QWidget* voiceSection(Model& m, const QString&, QWidget* parent)
{
    QWidget* section = PluginSections::group(QStringLiteral("Diktat"), parent);
    // The callback below keeps its own copy of this list, so the pointers are guarded: a button
    // destroyed in the meantime reads as null and is skipped.
    QList<QPointer<PlainButton>> buttons;
    QPointer<Model> model(&m);
    for (const QString& choice : VoiceSettings::choices()) {
        auto* button = new PlainButton(section);
        button->setObjectName(QStringLiteral("voice") + choice);
        button->setLabel(choice, QStringLiteral("circle"));
        button->setPadding(QMargins(10, 4, 10, 4));
        button->setFill(Fill::rounded(6, Theme::primary(0.09)));
        // Stores the button's text itself, the form in which processing() looks it up. The
        // preference is written even when the model is gone; the model is needed just for the
        // announcement.
        QObject::connect(button, &QAbstractButton::clicked, button, [model, choice] {
            VoicePrefs::voiceProcessing.set(choice);
            if (model)
                model->announce();
        });
        section->layout()->addWidget(button);
        buttons.append(button);
    }
    // Compares each button's text with the effective value, not the raw stored one. With an
    // unknown stored value the default's button therefore gets the check mark, instead of none.
    PluginSections::follow(section, m, { VoicePrefs::voiceProcessing.key }, [buttons] {
        const QString current = VoiceSettings::processing();
        for (const QPointer<PlainButton>& button : buttons)
            if (button)
                button->setSymbol(
                    button->text() == current ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    });

    ProminentButton* more
        = PluginSections::borderedButton(QStringLiteral("Mikrofon, Sprache und Tastenkürzel"), section);
    QObject::connect(more, &QAbstractButton::clicked, more, [model] {
        if (model)
            model->go(QStringLiteral("voice"));
    });
    section->layout()->addWidget(more);
    return section;
}

// The plug-in that the session entries of the chat menu depend on. It is checked when the menu
// opens and again when an entry is chosen.
const QString quarnID = QStringLiteral("quarn");

// The destination bar of a dictated text on the input page: read aloud, the AI
// rewrite, and a chat profile or agent session to append it to. Each control
// takes the text as it stands in the editor when it is used.
QWidget* destinations(Model& m, const QString&, QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("VoiceDestinations"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QPointer<Model> model(&m);

    auto* read = new PlainButton(bar);
    read->setObjectName(QStringLiteral("voiceRead"));
    read->setLabel(QStringLiteral("Vorlesen"), QStringLiteral("speaker.wave.2"));
    // The features and their voice part can each be absent, so both are tested at the click;
    // without them the button does nothing.
    QObject::connect(read, &QAbstractButton::clicked, read, [model] {
        if (model && model->features && model->features->voice)
            model->features->voice->read(model->draft());
    });
    row->addWidget(read);

    auto* improve = new PlainButton(bar);
    improve->setObjectName(QStringLiteral("voiceImprove"));
    improve->setLabel(QStringLiteral("Verbessern"), QStringLiteral("sparkles"));
    QObject::connect(improve, &QAbstractButton::clicked, improve, [model] {
        if (model)
            VoiceDrafts::improve(*model, model->draft());
    });
    row->addWidget(improve);

    auto* chat = new PlainButton(bar);
    chat->setObjectName(QStringLiteral("voiceChat"));
    chat->setLabel(QStringLiteral("Zum Chat"), QStringLiteral("bubble.left.and.bubble.right"));
    auto* menu = new QMenu(chat);
    // The menu is refilled each time it is about to show, so it lists the profiles and sessions of
    // that moment. The entries hold copies of their record, because they are used after this loop
    // has ended.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [model, menu] {
        menu->clear();
        if (!model)
            return;
        for (const Record& profile : model->chatProfiles())
            menu->addAction(profile.title, menu, [model, profile] {
                if (!model)
                    return;
                // The draft is taken before the thread opens, so the text appended is what the
                // editor held at the click, whatever opening does to the draft. The session
                // entries below keep the same order.
                const QString text = model->draft();
                model->openThread(profile, QString());
                VoiceDrafts::append(*model, text);
            });
        if (!plugins().enabled(quarnID))
            return;
        menu->addSeparator();
        for (const Chat& session : model->chats()) {
            // A session with a parent gets an arrow in front, for example "↳ label  ·  address ·
            // state".
            const QString title = (session.parent ? QStringLiteral("↳ ") : QString()) + session.label()
                + QStringLiteral("  ·  ") + session.address + QStringLiteral(" · ") + session.state();
            menu->addAction(title, menu, [model, session] {
                // The plug-in can be switched off while the menu is open, so the check made at
                // opening is not enough.
                if (!model || !plugins().enabled(quarnID))
                    return;
                // The captured session is a snapshot from when the menu opened. It is looked up
                // again by address, agent and folder together, and the current entry is the one
                // opened; if the session has gone, nothing is opened or appended.
                for (const Chat& now : model->chats())
                    if (now.address == session.address && now.agent == session.agent && now.cwd == session.cwd) {
                        const QString text = model->draft();
                        model->openAgent(now);
                        VoiceDrafts::append(*model, text);
                        return;
                    }
            });
        }
    });
    QObject::connect(chat, &QAbstractButton::clicked, chat,
        [chat, menu] { menu->popup(chat->mapToGlobal(QPoint(0, chat->height()))); });
    row->addWidget(chat);
    return bar;
}

// The voice buttons of a conversation: read its last answer aloud, and dictate
// into its draft.
class ChatControls : public QWidget {
public:
    // Keeps the conversation's id instead of a pointer, as the list can change while the widget
    // lives; find() looks it up on use. Two signals, from the voice controller and from the model,
    // lead to follow(), which sets the buttons from the current state.
    ChatControls(Model& m, const QUuid& conversation, QWidget* parent)
        : QWidget(parent)
        , model_(&m)
        , conversation_(conversation)
    {
        setProperty("conversation", conversation.toString(QUuid::WithoutBraces));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        read_ = new PlainButton(this);
        read_->setObjectName(QStringLiteral("voiceReadAnswer"));
        read_->setLabel(QString(), QStringLiteral("speaker.wave.2"));
        read_->setSymbolSize(15);
        read_->setToolTip(plainToolTip(QStringLiteral("Letzte Antwort vorlesen oder stoppen")));
        connect(read_, &QAbstractButton::clicked, this, [this] {
            const Conversation* shown = find();
            if (!shown || !voice())
                return;
            // Walks back from the newest line to the first one not written by the user. With the
            // lines question, answer, question it reads the line at index 1; without an answer it
            // reads nothing.
            for (qsizetype i = shown->lines.size() - 1; i >= 0; --i)
                if (!shown->lines[i].me) {
                    voice()->read(shown->lines[i].text);
                    return;
                }
        });
        row->addWidget(read_);
        dictate_ = new PlainButton(this);
        dictate_->setObjectName(QStringLiteral("voiceDictate"));
        dictate_->setSymbolSize(17);
        connect(dictate_, &QAbstractButton::clicked, this, [this] {
            if (!voice())
                return;
            // One button for start and stop. The active dictation belongs to the controller, not
            // to this widget, so a click finishes whichever one is active, even if it was begun
            // elsewhere.
            if (!voice()->activeID)
                voice()->begin(VoiceMode::agent, std::nullopt, conversation_);
            else
                voice()->finish();
        });
        row->addWidget(dictate_);
        // The controller's signal is connected only if the controller exists now. Without it the
        // buttons still follow the model's updates.
        if (voice())
            connect(voice(), &VoiceController::changed, this, [this] { follow(); });
        connect(&m, &Model::updated, this, [this] { follow(); });
        follow();
    }

private:
    // Null when the model, its features or the voice part is missing; callers test the result
    // before using it.
    VoiceController* voice() const
    {
        return model_ && model_->features && model_->features->voice ? model_->features->voice.get() : nullptr;
    }
    const Conversation* find() const
    {
        if (!model_ || !model_->conversations)
            return nullptr;
        // The result points into the model's list and holds only until that list changes, so
        // callers use it at once and don't keep it.
        for (const Conversation& conversation : model_->conversations->list)
            if (conversation.id == conversation_)
                return &conversation;
        return nullptr;
    }
    // Works everything out from the current state and remembers nothing between calls, so it can
    // run any number of times and in any order of signals.
    void follow()
    {
        const Conversation* shown = find();
        VoiceController* v = voice();
        bool answered = false;
        if (shown)
            for (const Line& line : shown->lines)
                answered = answered || !line.me;
        read_->setVisible(answered);
        // Reading aloud is blocked as soon as a dictation has an id, while the stop symbol and the
        // red colour below depend on live().
        read_->setEnabled(v && !v->activeID);
        const bool live = v && v->live();
        dictate_->setLabel(QString(), live ? QStringLiteral("stop.circle.fill") : QStringLiteral("mic.fill"));
        dictate_->setColours(live ? Ink(QColor(255, 59, 48)) : Ink::accent());
        dictate_->setToolTip(
            plainToolTip(QStringLiteral("Diktat als Entwurf · ") + (v ? v->shortcut(VoiceMode::agent) : QString())));
        // Dictating is blocked while the conversation has a run. A conversation that isn't found
        // doesn't block it; a missing controller does.
        dictate_->setEnabled(v && !(shown && shown->run));
    }

    QPointer<Model> model_;
    QUuid conversation_;
    PlainButton* read_ = nullptr;
    PlainButton* dictate_ = nullptr;
};

// The identity is the conversation's UUID as text. Text that is no UUID gives the null id.
QWidget* chatControls(Model& m, const QString& identity, QWidget* parent)
{
    return new ChatControls(m, QUuid::fromString(identity), parent);
}

const Registration voiceViews([] {
    EmbeddedViews::provideSettings(QStringLiteral("voice"), voiceSection);
    EmbeddedViews::provide(Views::voiceDestinations, destinations);
    EmbeddedViews::provide(agents::voiceChatControls, chatControls);
});

} // namespace
