// The agents' views: the conversation page, and in the settings the conversation
// history switch of the general tab, the Quarn questions' notice settings and the
// "quarn" plug-in's section.
#include "agents/AgentPrefs.h"
#include "agents/ChatViews.h"
#include "agents/ConversationBook.h"
#include "agents/QuarnNoticeSettings.h"
#include "agents/internal/ConversationView.h"
#include "agents/internal/HistoryFile.h"
#include "agents/internal/QuarnNoticeView.h"
#include "base/Setting.h"
#include "panel/Model.h"
#include "panel/PanelPrefs.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/SettingsForm.h"
#include "plugins/views/PluginSections.h"

#include <QCheckBox>
#include <QPointer>

namespace {

QWidget* quarnSection(Model& m, const QString&, QWidget* parent)
{
    QWidget* section = PluginSections::group(QStringLiteral("Quarn"), parent);
    if (QWidget* notices = QuarnNoticeSettings::make(m, section))
        section->layout()->addWidget(notices);

    // The same key as the "Allgemein" tab's switch: a change there shows here.
    auto* cliFirst = new QCheckBox(QStringLiteral("CLI-Profile zuerst anzeigen"), section);
    cliFirst->setObjectName(QStringLiteral("cliFirst"));
    const Setting<bool> binding = PanelPrefs::cliFirst;
    QPointer<QCheckBox> box(cliFirst);
    PluginSections::follow(cliFirst, m, { binding.key }, [box, binding] {
        if (box && box->isChecked() != binding.value()) {
            const QSignalBlocker quiet(box);
            box->setChecked(binding.value());
        }
    });
    QObject::connect(cliFirst, &QCheckBox::toggled, cliFirst, [binding](bool on) { binding.set(on); });
    section->layout()->addWidget(cliFirst);

    ProminentButton* notices = PluginSections::borderedButton(QStringLiteral("Hinweise anpassen"), section);
    QPointer<Model> model(&m);
    QObject::connect(notices, &QAbstractButton::clicked, notices, [model] {
        if (!model)
            return;
        model->preferencesTab = QStringLiteral("Hinweise");
        model->go(QStringLiteral("settings"));
    });
    section->layout()->addWidget(notices);
    return section;
}

// "Gespräche" on the general tab: whether the history file is kept.
QWidget* conversationSettings(Model& m, const QString&, QWidget* parent)
{
    auto* talks = new FormSection(QStringLiteral("Gespräche"), parent);
    QPointer<Model> model(&m);
    talks->add(boundToggle(AgentPrefs::rememberConversations, [model](bool on) {
        if (!model)
            return;
        if (on)
            model->conversations->save();
        else
            HistoryFile::removeWithCopies(ConversationBook::archive());
        model->announce();
    }));
    talks->add(
        captionText(QStringLiteral("Optional als Klartext auf diesem Mac. Bis zu 24 Gespräche mit je 60 Nachrichten. "
                                   "Beim Ausschalten wird die lokale Datei entfernt. Anbieter und Codex können "
                                   "eigene Verläufe speichern.")));
    return talks;
}

const Registration agentViews([] {
    EmbeddedViews::provide(agents::conversationView,
        [](Model& m, const QString&, QWidget* parent) { return new ConversationView(m, parent); });
    EmbeddedViews::provideSettings(QStringLiteral("quarn"), quarnSection);
    EmbeddedViews::provide(Views::quarnNoticeSettings,
        [](Model& m, const QString&, QWidget* parent) { return QuarnNoticeSettings::make(m, parent); });
    EmbeddedViews::provide(Views::conversationSettings, conversationSettings);
});

} // namespace
