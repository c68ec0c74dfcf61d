#include "agents/internal/QuarnNoticeView.h"

#include "agents/AgentPrefs.h"
#include "agents/QuarnNoticeSettings.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"
#include "panel/views/SettingsForm.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

QuarnNoticeView::QuarnNoticeView(Model& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QuarnNoticeSettings"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);

    switch_ = new QCheckBox(AgentPrefs::mute.form.label, this);
    switch_->setObjectName(QStringLiteral("quarnQuestions"));
    QPointer<Model> weak(&model);
    connect(switch_, &QCheckBox::toggled, this, [weak](bool on) {
        if (weak)
            QuarnNoticeSettings::setQuestionsShown(on, *weak);
    });
    rows->addWidget(switch_);

    QStringList places;
    for (const auto& choice : AgentPrefs::quarnReplyExternal.form.choices)
        places << choice.first;
    choice_ = new SegmentedPicker(places, this);
    choice_->setObjectName(QStringLiteral("quarnReply"));
    connect(choice_, &SegmentedPicker::chosen, this, [](int index) {
        QuarnNoticeSettings::setAnswersInQuarn(AgentPrefs::quarnReplyExternal.form.choices.value(index).second);
    });
    rows->addWidget(formRow(AgentPrefs::quarnReplyExternal, choice_, this));

    explanation_ = captionText(QStringLiteral("Delvane zeigt Rückfragen im Dock. Fehlt der Fragetext, sucht Delvane "
                                              "lokal in der aktuellen Terminalansicht danach. Freigaben bestätigst "
                                              "du in Quarn."),
        this);
    rows->addWidget(explanation_);

    showStored();
    connect(&pref(), &Defaults::changed, this, [this](const QString& key) {
        if (key == AgentPrefs::mute.key || key == AgentPrefs::quarnReplyExternal.key)
            showStored();
    });
}

void QuarnNoticeView::showStored()
{
    {
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(QuarnNoticeSettings::questionsShown());
    }
    choice_->setSelected(QuarnNoticeSettings::answersInQuarn() ? 1 : 0);
}
