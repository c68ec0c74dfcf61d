#include "slack/SlackControls.h"

#include "base/Queues.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/Theme.h"
#include "plugins/Plugins.h"
#include "slack/SlackConnection.h"
#include "slack/SlackViews.h"

#include <QGridLayout>
#include <QRegularExpression>
#include <QTimer>

namespace {
QPointer<SlackControls>& shown()
{
    static QPointer<SlackControls> controls;
    return controls;
}

} // namespace

QColor SlackColours::orange()
{
    return Theme::dark() ? QColor(255, 159, 10) : QColor(201, 52, 0);
}

QColor SlackColours::green()
{
    return Theme::dark() ? QColor(48, 209, 88) : QColor(36, 138, 61);
}

SlackControls::SlackControls(Model& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
{
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("slackToken"));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(QStringLiteral("Slack-Token · ⌘ V"));
    field->setFixedHeight(26);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The token never leaves the field through the clipboard or a drag.
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setDragEnabled(false);
    pasteButton = new ProminentButton(QStringLiteral("Einfügen"), this);
    pasteButton->setBordered(true);
    saveButton = new ProminentButton(QStringLiteral("Speichern"), this);
    saveButton->setBordered(true);
    saveButton->setEnabled(false);
    feedback = new QLabel(QStringLiteral("Der Token bleibt verdeckt und wird im Schlüsselbund gespeichert."), this);
    feedback->setTextFormat(Qt::PlainText);
    feedback->setWordWrap(true);
    feedback->setFont(Theme::font(12));
    say(feedback->text(), Theme::secondary());

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(6);
    grid->addWidget(field, 0, 0);
    grid->addItem(new QSpacerItem(8, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1);
    grid->addWidget(pasteButton, 0, 2, Qt::AlignVCenter);
    grid->addItem(new QSpacerItem(6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 3);
    grid->addWidget(saveButton, 0, 4, Qt::AlignVCenter);
    grid->addWidget(feedback, 1, 0, 1, 5);
    grid->setColumnStretch(0, 1);

    connect(field, &QLineEdit::textChanged, this, &SlackControls::refresh);
    connect(field, &QLineEdit::returnPressed, this, &SlackControls::save);
    connect(pasteButton, &QAbstractButton::clicked, this, [this] { pasteToken(); });
    connect(saveButton, &QAbstractButton::clicked, this, &SlackControls::save);
    shown() = this;
}

QString SlackControls::token() const
{
    return field ? field->text().trimmed() : QString();
}

void SlackControls::say(const QString& text, const QColor& colour)
{
    feedback->setText(text);
    feedback->setStyleSheet(Theme::css(colour));
}

void SlackControls::refresh()
{
    const QString text = token();
    saveButton->setEnabled(!checking && !text.isEmpty());
    say(text.isEmpty() ? QStringLiteral("Token eingeben oder einfügen.")
                       : QString::number(text.size()) + QStringLiteral(" Zeichen · Noch nicht gespeichert"),
        Theme::secondary());
}

void SlackControls::pasteToken()
{
    if (checking || !model_)
        return;
    const QString text = model_->slack->clipboard().value_or(QString()).trimmed();
    if (text.isEmpty()) {
        say(QStringLiteral("Kein Text verfügbar. Token erneut kopieren und ⌘ V drücken."), SlackColours::orange());
        return;
    }
    field->setText(text);
    field->setCursorPosition(int(text.size()));
    refresh();
}

void SlackControls::idle()
{
    checking = false;
    field->setEnabled(true);
    pasteButton->setEnabled(true);
    refresh();
}

void SlackControls::saveFailed(const QString& description)
{
    idle();
    if (model_)
        model_->slackStatus = description;
    say(QStringLiteral("Nicht gespeichert. Der bisherige Eintrag bleibt erhalten."), SlackColours::orange());
    field->setFocus();
    field->selectAll();
}

void SlackControls::save()
{
    if (checking || !model_)
        return;
    const QString text = token();
    static const QRegularExpression space(QStringLiteral("\\s"));
    if (text.isEmpty() || text.contains(space)) {
        say(QStringLiteral("Bitte nur den Token ohne Leerzeichen oder Zeilenumbrüche einfügen."),
            SlackColours::orange());
        return;
    }
    checking = true;
    field->setEnabled(false);
    pasteButton->setEnabled(false);
    saveButton->setEnabled(false);
    say(QStringLiteral("Prüfe den neuen Token bei Slack …"), Theme::secondary());

    const QUuid page = model_->generation;
    inBackground(
        this, [validate = model_->slack->validate, text] { return validate(text); },
        [page, text](SlackControls& self, Outcome<QString> outcome) {
            Model* m = self.model_;
            if (!m || m->generation != page || self.token() != text || !plugins().enabled(QStringLiteral("slack")))
                return self.idle();
            if (!outcome.value)
                return self.saveFailed(outcome.failure);
            const QString report = *outcome.value;
            self.say(QStringLiteral("Warte auf den macOS-Schlüsselbund …"), Theme::secondary());
            QPointer<SlackControls> weak(&self);
            m->slack->store(text, [weak, page, report](std::optional<SlackError> error) {
                if (!weak)
                    return;
                Model* model = weak->model_;
                if (!model || model->generation != page)
                    return weak->idle();
                if (error)
                    return weak->saveFailed(error->description());
                weak->field->clear();
                weak->idle();
                model->slackStatus = report;
                weak->saveButton->setEnabled(false);
                weak->say(QStringLiteral("Geprüft und im Schlüsselbund gespeichert."), SlackColours::green());
                if (model->route() == slackSetupRoute)
                    model->go(QStringLiteral("slack"));
            });
        });
}

void SlackControls::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    shown() = this;
    if (model_ && model_->route() == slackSetupRoute) {
        QPointer<SlackControls> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->window() && self->field)
                self->field->setFocus();
        });
    }
}

SlackControls* SlackControls::current()
{
    return shown();
}
