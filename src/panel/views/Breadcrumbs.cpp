#include "panel/views/Breadcrumbs.h"

#include "panel/views/Controls.h"
#include "panel/views/Theme.h"

#include <QHBoxLayout>
#include <QMenu>

namespace {
constexpr int crumbHeight = 26;
constexpr int crumbWidth = 98;

QWidget* separator(QWidget* parent)
{
    auto* mark = new SymbolView(QStringLiteral("chevron.right"), 9, Ink::tertiary(), parent);
    mark->setFrame(QSize(9, 26));
    mark->setObjectName(QStringLiteral("separator"));
    return mark;
}
} // namespace

Breadcrumbs::Breadcrumbs(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("breadcrumbs"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(5);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Pfad"));
}

void Breadcrumbs::apply(const State& state)
{
    if (built_ && state == state_)
        return;
    state_ = state;
    built_ = true;
    rebuild();
}

void Breadcrumbs::rebuild()
{
    for (QWidget* part : parts_) {
        part->hide();
        part->deleteLater();
    }
    parts_.clear();
    crumbs_.clear();
    while (row_->count() > 0)
        delete row_->takeAt(0);
    more_ = nullptr;
    menu_ = nullptr;

    const QFont font = Theme::font(13, QFont::Medium);
    const Ink colour = Ink::secondary();
    const int n = visibleCount(state_.wide);
    const QList<Crumb>& h = state_.history;
    setMaximumWidth(widthLimit(state_.wide));

    auto add = [this](QWidget* part, int stretch = 0) {
        parts_.append(part);
        row_->addWidget(part, stretch);
    };

    home_ = new PlainButton(this);
    home_->setObjectName(QStringLiteral("home"));
    home_->setLabel({}, QStringLiteral("house"));
    home_->setFont(font);
    home_->setColours(colour);
    home_->setFrame(QSize(22, crumbHeight));
    home_->setAccessibleName(QStringLiteral("Startseite"));
    home_->setToolTip(QStringLiteral("Zur Startseite"));
    connect(home_, &QAbstractButton::clicked, this, [this] {
        if (onHome)
            onHome();
    });
    add(home_);

    int fixed = 22;
    if (h.size() > n) {
        add(separator(this));
        more_ = new PlainButton(this);
        more_->setObjectName(QStringLiteral("more"));
        more_->setLabel({}, QStringLiteral("ellipsis"));
        more_->setFont(font);
        more_->setColours(colour);
        more_->setFrame(QSize(18, crumbHeight));
        more_->setAccessibleName(QStringLiteral("Weitere Seiten"));
        menu_ = new QMenu(more_);
        for (int i = 0; i < h.size() - n; ++i) {
            const Crumb crumb = h[i];
            // The page titles come from plug-ins, files and chats: shown as written.
            QAction* entry = menu_->addAction(withoutMnemonics(crumb.label));
            connect(entry, &QAction::triggered, this, [this, crumb] {
                if (onReturn)
                    onReturn(crumb.id);
            });
        }
        connect(more_, &QAbstractButton::clicked, this,
            [this] { menu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
        add(more_);
        fixed += 14 + 23;
    }
    for (int i = std::max(0, int(h.size()) - n); i < h.size(); ++i) {
        const Crumb crumb = h[i];
        add(separator(this));
        auto* button = new PlainButton(this);
        button->setObjectName(QStringLiteral("crumb"));
        button->setLabel(crumb.label);
        button->setFont(font);
        button->setColours(colour);
        button->setMaximumLabelWidth(crumbWidth, Qt::ElideMiddle);
        button->setFixedHeight(crumbHeight);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setMaximumWidth(crumbWidth);
        button->setToolTip(plainToolTip(QStringLiteral("Zurück zu ") + crumb.label));
        connect(button, &QAbstractButton::clicked, this, [this, crumb] {
            if (onReturn)
                onReturn(crumb.id);
        });
        crumbs_.append(button);
        add(button);
        fixed += 14 + 24;
    }
    add(separator(this));
    fixed += 14;

    current_ = new LineLabel(state_.current, Theme::font(13, QFont::DemiBold), Ink::accent(), this);
    current_->setObjectName(QStringLiteral("current"));
    current_->setElide(Qt::ElideMiddle);
    current_->setToolTip(plainToolTip(state_.current));
    // The title keeps its width before the crumbs give up theirs.
    current_->setMinimumWidth(std::max(20, std::min(current_->sizeHint().width(), widthLimit(state_.wide) - fixed)));
    current_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    add(current_, 1);
    updateGeometry();
}

QStringList Breadcrumbs::items() const
{
    QStringList result;
    for (QWidget* part : parts_) {
        if (part == home_)
            result << QStringLiteral("house");
        else if (part == more_)
            result << QStringLiteral("…");
        else if (part == current_)
            result << current_->text();
        else if (auto* button = qobject_cast<PlainButton*>(part))
            result << button->text();
        else
            result << QStringLiteral(">");
    }
    return result;
}
