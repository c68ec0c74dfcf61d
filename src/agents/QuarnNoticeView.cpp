#include "agents/internal/QuarnNoticeView.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"
#include "panel/views/SettingsForm.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

QuarnNoticeView::QuarnNoticeView(const QuarnNoticeFields& fields, Model& model, QWidget* parent)
    : QWidget(parent)
    , fields_(fields)
{
    setObjectName(QStringLiteral("QuarnNoticeSettings"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);

    switch_ = new QCheckBox(QStringLiteral("Quarn · Rückfragen im Dock"), this);
    switch_->setObjectName(QStringLiteral("quarnQuestions"));
    QPointer<Model> weak(&model);
    connect(switch_, &QCheckBox::toggled, this, [this, weak](bool on) {
        if (weak)
            QuarnNoticeSettings::setQuestionsShown(fields_, on, *weak);
    });
    rows->addWidget(switch_);

    choice_ = new SegmentedPicker({ QStringLiteral("Delvane"), QStringLiteral("Quarn") }, this);
    choice_->setObjectName(QStringLiteral("quarnReply"));
    connect(choice_, &SegmentedPicker::chosen, this,
        [this](int index) { QuarnNoticeSettings::setAnswersInQuarn(fields_, index == 1); });
    rows->addWidget(formRow(QStringLiteral("Direkt antworten"), choice_, this));

    explanation_ = captionText(QStringLiteral("Delvane zeigt Rückfragen im Dock. Fehlt der Fragetext, sucht Delvane "
                                              "lokal in der aktuellen Terminalansicht danach. Freigaben bestätigst "
                                              "du in Quarn."),
        this);
    rows->addWidget(explanation_);

    showStored();
    connect(&pref(), &Defaults::changed, this, [this](const QString& key) {
        if (key == fields_.mute.key || key == fields_.external.key)
            showStored();
    });
}

void QuarnNoticeView::showStored()
{
    {
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(QuarnNoticeSettings::questionsShown(fields_));
    }
    choice_->setSelected(QuarnNoticeSettings::answersInQuarn(fields_) ? 1 : 0);
}
