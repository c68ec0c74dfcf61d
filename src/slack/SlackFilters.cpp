// The bar above the Slack inbox, the Slack options and the check of the saved token.
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/SettingsForm.h"
#include "panel/views/Theme.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "slack/SlackAPI.h"
#include "slack/SlackConnection.h"
#include "slack/SlackControls.h"
#include "slack/SlackInbox.h"
#include "slack/SlackPrefs.h"
#include "slack/SlackViews.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

// Builds three widgets for Slack: the filter bar, the options with the list of scopes, and the
// check of the saved token. SlackFilters and SlackOptions read the shared SlackInbox and redraw in
// render() on its changed() signal, while SlackFilters and CheckSlack also follow Model::updated.
// Clicks write to the model, the preferences or the inbox, and the redraw then comes through those
// signals; CheckSlack also redraws itself at both ends of its asynchronous check. The constructors
// create the child widgets first and call render() last, because render() uses them without null
// checks.
const QString slackSetupRoute = QStringLiteral("slackSetup");

QLabel* slackLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // With automatic detection Qt could treat text such as <b>x</b> as markup; these labels also
    // show status and error texts, which must appear exactly as they are.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(Theme::css(colour));
    return label;
}

PlainButton* slackReloadButton(const QString& tip, QWidget* parent)
{
    auto* button = new PlainButton(parent);
    button->setObjectName(QStringLiteral("reload"));
    button->setLabel(QString(), QStringLiteral("arrow.clockwise"));
    button->setColours(Ink::secondary());
    button->setToolTip(plainToolTip(tip));
    return button;
}

void openSlackApps()
{
    // The saved address counts only if it parses strictly, uses https and names a host. An empty
    // setting, a plain http address or one without a scheme ends at the built-in fallback.
    QUrl address(SlackPrefs::appsAddress.value().trimmed(), QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        address = QUrl(SlackPrefs::appsAddress.fallback);
    appShell().hide();
    workspace().openUrl(address);
}

// --- SlackFilters ---

const QStringList& SlackFilters::chipLabels()
{
    // The text doubles as the filter value: a click stores it in the model and render() compares
    // it there. render() also pairs chips[i] with entry i and looks for "Ungelesen" literally, so
    // a renamed entry must change in each place that compares it.
    static const QStringList labels = { QStringLiteral("Alles"), QStringLiteral("Ungelesen"), QStringLiteral("Direkt"),
        QStringLiteral("Channels") };
    return labels;
}

SlackFilters::SlackFilters(Model& model, SlackInbox& box, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , box_(&box)
{
    const QFont font = Theme::font(12, QFont::Medium);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 7, 18, 7);
    column->setSpacing(6);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(5);
    for (const QString& label : chipLabels()) {
        auto* chip = new PlainButton(this);
        chip->setObjectName(QStringLiteral("chip"));
        chip->setFont(font);
        chip->setPadding(QMargins(10, 6, 10, 6));
        connect(chip, &QAbstractButton::clicked, this, [this, label] {
            if (!model_)
                return;
            model_->filter = label;
            // The old index belongs to the list under the previous filter, so the selection starts
            // again at the first row.
            model_->selected = 0;
        });
        bar->addWidget(chip);
        chips.append(chip);
    }
    bar->addStretch(1);
    rights = new PlainButton(this);
    rights->setLabel(QStringLiteral("Rechte prüfen"));
    rights->setFont(font);
    rights->setColours(SlackColours::orange());
    bar->addWidget(rights);
    mute = new PlainButton(this);
    mute->setObjectName(QStringLiteral("mute"));
    bar->addWidget(mute);
    reload = slackReloadButton(QStringLiteral("Aktualisieren · ⌘R"), this);
    bar->addWidget(reload);
    column->addLayout(bar);

    historyWarning = new PlainButton(this);
    historyWarning->setObjectName(QStringLiteral("historyWarning"));
    historyWarning->setLabel(
        QStringLiteral("Slack gibt noch keine Verläufe frei · Leserechte einrichten"), QStringLiteral("lock.fill"));
    historyWarning->setFont(font);
    historyWarning->setColours(SlackColours::orange());
    column->addWidget(historyWarning, 0, Qt::AlignLeft);
    warning = new LinesLabel(QString(), 2, Qt::ElideRight, this);
    warning->setTextFormat(Qt::PlainText);
    warning->setFont(Theme::caption());
    warning->setStyleSheet(Theme::css(Theme::secondary()));
    column->addWidget(warning);

    auto toSetup = [this] {
        if (model_)
            model_->go(slackSetupRoute);
    };
    connect(rights, &QAbstractButton::clicked, this, toSetup);
    connect(historyWarning, &QAbstractButton::clicked, this, toSetup);
    // No render() is needed here, since the change comes back through Defaults::changed below.
    connect(mute, &QAbstractButton::clicked, this, [] { SlackPrefs::muted.set(!SlackPrefs::muted.value()); });
    connect(reload, &QAbstractButton::clicked, this, [this] {
        if (!box_ || !model_)
            return;
        // Minus infinity makes the directory's age infinite, which exceeds the 600 s limit in
        // SlackInbox::tick(), so the next pass that gets that far with no page loading fetches the
        // directory again.
        box_->lastDirectory = SlackInbox::distantPast;
        model_->go(QStringLiteral("slack"));
    });
    connect(&model, &Model::updated, this, &SlackFilters::render);
    connect(&box, &SlackInbox::changed, this, &SlackFilters::render);
    // The muted setting can also change outside this bar, for example through the switch in
    // SlackOptions, and the bell has to follow. Other keys are ignored.
    connect(&pref(), &Defaults::changed, this, [this](const QString& key) {
        if (key == SlackPrefs::muted.key)
            render();
    });
    render();
}

// Recomputes the whole bar from the model and the inbox, so it can run at any time and in any
// order of signals. Without one of the two it leaves the bar as it is.
void SlackFilters::render()
{
    if (!model_ || !box_)
        return;
    const SlackInbox& box = *box_;
    for (qsizetype i = 0; i < chips.size(); ++i) {
        const QString& label = chipLabels()[i];
        const bool active = model_->filter() == label;
        // The number counts conversations, not messages: three unread conversations give
        // "Ungelesen  3", and zero is shown as well.
        chips[i]->setLabel(
            label == QLatin1String("Ungelesen") ? label + QStringLiteral("  ") + QString::number(box.unread()) : label);
        chips[i]->setColours(active ? Ink::accent() : Ink::secondary());
        chips[i]->setFill(active ? Fill::capsule(Ink::accent(0.18)) : Fill::none());
    }
    const QStringList missing = box.missing();
    rights->setVisible(!missing.isEmpty());
    const bool muted = SlackPrefs::muted.value();
    mute->setLabel(QString(), muted ? QStringLiteral("bell.slash") : QStringLiteral("bell"));
    mute->setColours(Ink::secondary());
    mute->setToolTip(plainToolTip(
        muted ? QStringLiteral("Desktop-Hinweise einschalten") : QStringLiteral("Desktop-Hinweise stummschalten")));

    bool readable = false;
    // An empty scope set means the rights are not known yet, not that none were granted, so it
    // must not trigger the history warning.
    const bool known = box.api && !box.api->scopes.isEmpty();
    if (known)
        for (const SlackRoom& room : box.rooms)
            readable = readable || box.api->scopes.contains(room.scope() + QStringLiteral(":history"));
    // The warning needs proof: known scopes, at least one conversation and none of them readable.
    // During loading it stays hidden, because the list may still be incomplete.
    historyWarning->setVisible(!model_->loading() && known && !box.rooms.isEmpty() && !readable);
    warning->setText(box.warning());
    warning->setVisible(!box.warning().isEmpty());
}

// --- SlackOptions ---

SlackOptions::SlackOptions(SlackInbox& box, QWidget* parent)
    : QWidget(parent)
    , box_(&box)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Created before the muted switch because that switch's callback needs a pointer to it,
    // although the layout places it second.
    QCheckBox* previewSwitch = boundToggle(SlackPrefs::previews, {}, this);
    QPointer<QCheckBox> weakPreview(previewSwitch);
    notices = boundToggle(
        SlackPrefs::muted,
        [weakPreview](bool muted) {
            if (weakPreview)
                weakPreview->setEnabled(!muted);
        },
        this);
    notices->setObjectName(QStringLiteral("notices"));
    previews = previewSwitch;
    previews->setObjectName(QStringLiteral("previews"));
    // Sets the starting state from the saved value; the callbacks only deal with later changes.
    previews->setEnabled(!SlackPrefs::muted.value());
    column->addWidget(notices);
    column->addWidget(previews);

    rightsBlock = new QWidget(this);
    auto* block = new QVBoxLayout(rightsBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(4);
    rightsTitle = slackLabel(QString(), Theme::font(12, QFont::Medium), Theme::primary(), rightsBlock);
    rightsTitle->setWordWrap(true);
    rightsList = slackLabel(QString(), Theme::monospace(10), Theme::primary(), rightsBlock);
    rightsList->setObjectName(QStringLiteral("rightsList"));
    rightsList->setWordWrap(true);
    rightsList->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* hint = slackLabel(QStringLiteral("Unter OAuth & Permissions ergänzen, im Workspace neu installieren und den "
                                           "aktuellen User OAuth Token speichern."),
        Theme::font(12), Theme::secondary(), rightsBlock);
    hint->setWordWrap(true);
    block->addWidget(rightsTitle);
    block->addWidget(rightsList);
    block->addWidget(hint);
    column->addWidget(rightsBlock);
    connect(&box, &SlackInbox::changed, this, &SlackOptions::render);
    // Covers changes made elsewhere, such as the bell in the filter bar, so that previews cannot
    // be switched while notices are muted.
    connect(&pref(), &Defaults::changed, this, [weakPreview](const QString& key) {
        if (key == SlackPrefs::muted.key && weakPreview)
            weakPreview->setEnabled(!SlackPrefs::muted.value());
    });
    render();
}

void SlackOptions::render()
{
    if (!box_)
        return;
    const SlackInbox& box = *box_;
    // With a client its own scopes decide, even when they are empty; the result of the last token
    // check counts only while there is no client.
    const bool known = box.api ? !box.api->scopes.isEmpty() : !box.checkedScopes().isEmpty();
    // Unknown scopes list the full set of wanted rights as a setup guide, known ones only those
    // still lacking. The block therefore disappears only when the scopes are known and complete.
    const QStringList list = known ? box.missing() : SlackAPI::rights();
    rightsBlock->setVisible(!list.isEmpty());
    rightsTitle->setText(known ? QStringLiteral("Fehlende User Token Scopes")
                               : QStringLiteral("User Token Scopes für den vollständigen Posteingang"));
    rightsList->setText(list.join(QStringLiteral(", ")));
}

// --- CheckSlack ---

CheckSlack::CheckSlack(Model& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    checkButton = new ProminentButton(QString(), this);
    checkButton->setBordered(true);
    appsButton = new ProminentButton(QStringLiteral("Slack-Apps öffnen ↗"), this);
    appsButton->setBordered(true);
    row->addWidget(checkButton);
    row->addWidget(appsButton);
    row->addStretch(1);
    column->addLayout(row);
    statusLabel = slackLabel(QString(), Theme::font(12), Theme::primary(), this);
    statusLabel->setObjectName(QStringLiteral("slackStatus"));
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(statusLabel);

    connect(appsButton, &QAbstractButton::clicked, this, [] { openSlackApps(); });
    connect(checkButton, &QAbstractButton::clicked, this, [this] {
        // Only one check runs at a time; busy stays set until the answer arrives.
        if (busy || !model_)
            return;
        busy = true;
        render();
        // The page generation at the click is compared again when the report arrives, so an answer
        // for a page the user has left does not overwrite the status.
        const QUuid page = model_->generation;
        // The widget may be destroyed before the answer comes, so the callback holds a weak
        // pointer instead of relying on this.
        QPointer<CheckSlack> self(this);
        model_->slack->checkSaved([self, page](SlackConnection::Token report) {
            if (!self)
                return;
            // Cleared before the checks below, so the button becomes usable again even when the
            // report itself is dropped.
            self->busy = false;
            self->render();
            Model* m = self->model_;
            if (!m || m->generation != page || !plugins().enabled(QStringLiteral("slack")))
                return;
            // render() has already run at this point; the new text reaches the label with the next
            // Model::updated.
            m->slackStatus = report ? *report.value : report.error.description();
        });
    });
    connect(&model, &Model::updated, this, &CheckSlack::render);
    render();
}

void CheckSlack::render()
{
    checkButton->setText(busy ? QStringLiteral("Prüfe …") : QStringLiteral("Gespeicherten Token prüfen"));
    checkButton->setEnabled(!busy);
    // The status lives in the model rather than in the widget, so a newly built widget shows
    // whatever report the model still holds.
    const QString status = model_ ? model_->slackStatus() : QString();
    statusLabel->setText(status);
    statusLabel->setVisible(!status.isEmpty());
}
