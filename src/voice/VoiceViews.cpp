// The "voice" plug-in's section on its settings page (how a dictated text is
// processed, and the way to the dictation page), and the stand-ins of the
// dictation views that other pages show.
#include "agents/ChatViews.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/Theme.h"
#include "plugins/views/PluginSections.h"
#include "voice/VoicePrefs.h"
#include "voice/VoiceSettings.h"

#include <QLayout>
#include <QPointer>

QStringList VoiceSettings::choices()
{
    QStringList list;
    for (const auto& choice : VoicePrefs::voiceProcessing.form.choices)
        list << choice.second;
    return list;
}

QString VoiceSettings::processing()
{
    const QString stored = VoicePrefs::voiceProcessing.value();
    return choices().contains(stored) ? stored : VoicePrefs::voiceProcessing.defaultValue();
}

namespace {

QWidget* voiceSection(Model& m, const QString&, QWidget* parent)
{
    QWidget* section = PluginSections::group(QStringLiteral("Diktat"), parent);
    QList<QPointer<PlainButton>> buttons;
    QPointer<Model> model(&m);
    for (const QString& choice : VoiceSettings::choices()) {
        auto* button = new PlainButton(section);
        button->setObjectName(QStringLiteral("voice") + choice);
        button->setLabel(choice, QStringLiteral("circle"));
        button->setPadding(QMargins(10, 4, 10, 4));
        button->setFill(Fill::rounded(6, Theme::primary(0.09)));
        QObject::connect(button, &QAbstractButton::clicked, button, [model, choice] {
            VoicePrefs::voiceProcessing.set(choice);
            if (model)
                model->announce();
        });
        section->layout()->addWidget(button);
        buttons.append(button);
    }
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

const QString notBuilt = QStringLiteral("Diktat ist in dieser Version von Delvane noch nicht eingebaut.");

// In place of the voice buttons of the conversation page: the microphone, off,
// saying why.
QWidget* chatControls(Model&, const QString&, QWidget* parent)
{
    auto* microphone = new PlainButton(parent);
    microphone->setLabel(QString(), QStringLiteral("mic.slash"));
    microphone->setSymbolSize(17);
    microphone->setColours(Ink::tertiary());
    microphone->setEnabled(false);
    microphone->setToolTip(plainToolTip(notBuilt));
    microphone->setAccessibleName(notBuilt);
    return microphone;
}

const Registration voiceViews([] {
    EmbeddedViews::provideSettings(QStringLiteral("voice"), voiceSection);
    EmbeddedViews::provideStandIn(Views::voiceDestinations, notBuilt);
    EmbeddedViews::provide(agents::voiceChatControls, chatControls);
});

} // namespace
