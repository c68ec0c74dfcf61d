#include "panel/views/BottomBar.h"

#include "panel/views/Badge.h"
#include "panel/views/Controls.h"
#include "panel/views/Theme.h"

#include <QHBoxLayout>

BottomBar::BottomBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bottomBar"));
    setFixedHeight(43);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    const QFont font = Theme::font(11);
    const Ink colour = Ink::secondary();

    auto* symbol = new SymbolView(QStringLiteral("magnifyingglass"), 16, Ink::accent(), this);
    symbol->setObjectName(QStringLiteral("statusSymbol"));
    row->addWidget(symbol);
    // A long notice wraps onto a second line and is then cut in the middle: its
    // end (what failed, where a file went) stays readable.
    status_ = new LinesLabel({}, 2, Qt::ElideMiddle, this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setFont(font);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Theme::follow(status_, [this] { status_->setStyleSheet(Theme::css(Theme::secondary())); });
    row->addWidget(status_, 1);

    actions_ = new PlainButton(this);
    actions_->setObjectName(QStringLiteral("actionsButton"));
    actions_->setLabel(QStringLiteral("⌘ K  Aktionen"));
    actions_->setFont(font);
    actions_->setColours(colour);
    connect(actions_, &QAbstractButton::clicked, this, [this] {
        if (onActions)
            onActions();
    });
    row->addWidget(actions_);
    right_ << actions_;
    auto hint = [&](const QString& key, const QString& text, bool plainOnly) -> LineLabel* {
        auto* cap = new Badge(key, this);
        auto* label = new LineLabel(text, font, colour, this);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(cap);
        row->addWidget(label);
        right_ << cap << label;
        if (plainOnly)
            plainHints_ << cap << label;
        return label;
    };
    hint(QStringLiteral("↑ ↓"), QStringLiteral("Auswahl"), true);
    hint(QStringLiteral("↵"), QStringLiteral("Öffnen"), true);
    escLabel_ = hint(QStringLiteral("esc"), QStringLiteral("Schließen"), false);
}

void BottomBar::apply(const State& state)
{
    status_->setText(state.status);
    actions_->setVisible(state.normal);
    for (QWidget* item : plainHints_)
        item->setVisible(state.normal);
    escLabel_->setText(state.homeView ? QStringLiteral("Schließen") : QStringLiteral("Zurück"));
    escLabel_->setFixedWidth(escLabel_->sizeHint().width());
}

QStringList BottomBar::hints() const
{
    QStringList result;
    for (QWidget* item : right_) {
        if (item->isHidden())
            continue;
        if (auto* badge = qobject_cast<Badge*>(item))
            result << "[" + badge->text() + "]";
        else if (auto* button = qobject_cast<PlainButton*>(item))
            result << button->text();
        else if (auto* label = qobject_cast<LineLabel*>(item))
            result << label->text();
    }
    return result;
}
