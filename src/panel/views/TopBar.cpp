#include "panel/views/TopBar.h"

#include "base/Clock.h"
#include "panel/views/Breadcrumbs.h"
#include "panel/views/Controls.h"
#include "panel/views/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace {

// The small indeterminate progress indicator: a ring of eight strokes whose
// brightest stroke goes round once a second while it is on screen.
class Activity : public QWidget {
public:
    static constexpr int strokes = 8;

    explicit Activity(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
    }

protected:
    void showEvent(QShowEvent*) override
    {
        step_.cancel();
        step_ = appClock().every(1.0 / strokes, this, [this] {
            phase_ = (phase_ + 1) % strokes;
            update();
        });
    }
    // Off screen it costs nothing.
    void hideEvent(QHideEvent*) override { step_.cancel(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(8, 8);
        painter.rotate(360.0 / strokes * phase_);
        for (int i = 0; i < strokes; ++i) {
            QColor colour = Theme::secondary();
            colour.setAlphaF(float(0.15 + 0.85 * i / (strokes - 1.0)) * colour.alphaF());
            painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
            painter.rotate(360.0 / strokes);
        }
    }

private:
    TimerHandle step_;
    int phase_ = 0;
};

PlainButton* iconButton(
    QWidget* parent, const QString& name, const QString& symbol, const QString& tip, const Ink& colour)
{
    auto* button = new PlainButton(parent);
    button->setObjectName(name);
    button->setLabel({}, symbol);
    button->setFont(Theme::font(14, QFont::Medium));
    button->setColours(colour);
    button->setFrame(QSize(24, 28));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// The capsule: soft fill, a faint outline; presses on its empty area move the window.
class TopBarCapsule : public Plate {
public:
    explicit TopBarCapsule(QWidget* parent)
        : Plate(Fill::capsule(Ink::soft()), parent)
    {
        setOutline(Ink::primary(0.10));
    }

protected:
    // The window moves once the pointer has left the press by a drag's distance:
    // a move handed to the window manager takes the keyboard, and a plain click
    // would then close the panel as if another application had been chosen.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            pressed_ = event->globalPosition().toPoint();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (pressed_ && (event->buttons() & Qt::LeftButton)
            && (event->globalPosition().toPoint() - *pressed_).manhattanLength() >= QApplication::startDragDistance()
            && window()->windowHandle()) {
            pressed_.reset();
            window()->windowHandle()->startSystemMove();
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        pressed_.reset();
        event->accept();
    }

private:
    std::optional<QPoint> pressed_;
};

TopBar::TopBar(Breadcrumbs* breadcrumbs, QWidget* search, QWidget* parent)
    : QWidget(parent)
    , breadcrumbs_(breadcrumbs)
    , search_(search)
{
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(64);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(11, 10, 11, 5);
    outer->setSpacing(0);
    capsule_ = new TopBarCapsule(this);
    capsule_->setFixedHeight(49);
    outer->addWidget(capsule_);

    auto* row = new QHBoxLayout(capsule_);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);

    searchSymbol_ = new SymbolView(QStringLiteral("magnifyingglass"), 18, Ink::secondary(), capsule_);
    searchSymbol_->setObjectName(QStringLiteral("search-symbol"));
    back_ = new PlainButton(capsule_);
    back_->setObjectName(QStringLiteral("back"));
    back_->setLabel({}, QStringLiteral("chevron.left"));
    back_->setFont(Theme::font(13, QFont::DemiBold));
    back_->setColours(Ink::primary());
    back_->setFrame(QSize(24, 28));
    back_->setFill(Fill::rounded(6, Ink::soft()));
    back_->setAccessibleName(QStringLiteral("Zurück"));
    back_->setToolTip(QStringLiteral("Zurück · Esc"));
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (onBack)
            onBack();
    });

    breadcrumbs_->setParent(capsule_);
    search_->setParent(capsule_);
    search_->setObjectName(QStringLiteral("search"));
    search_->setFixedHeight(24);
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title_ = new LineLabel({}, Theme::headline(), Ink::primary(), capsule_);
    title_->setObjectName(QStringLiteral("title"));
    title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    spacer_ = makeSpacer(capsule_);
    spacer_->setObjectName(QStringLiteral("spacer"));
    activity_ = new Activity(capsule_);
    activity_->setObjectName(QStringLiteral("activity"));

    dock_ = iconButton(
        capsule_, QStringLiteral("dock"), QStringLiteral("pin"), pinToolTip(false, false), Ink::secondary());
    connect(dock_, &QAbstractButton::clicked, this, [this] {
        if (onPin)
            onPin();
    });
    chat_ = iconButton(
        capsule_, QStringLiteral("chat"), QStringLiteral("sparkles"), QStringLiteral("Chat öffnen"), Ink::accent());
    connect(chat_, &QAbstractButton::clicked, this, [this] {
        if (onChat)
            onChat(chatSeed(state_.route, state_.query));
    });
    slack_ = new PlainButton(capsule_);
    slack_->setObjectName(QStringLiteral("slack"));
    slack_->setFont(Theme::font(13, QFont::Medium));
    slack_->setColours(Ink::accent(), Ink::accent());
    slack_->setSpacing(4);
    slack_->setFixedHeight(28);
    slack_->setToolTip(QStringLiteral("Ungelesene Slack-Chats"));
    connect(slack_, &QAbstractButton::clicked, this, [this] {
        if (onSlack)
            onSlack();
    });
    jobs_ = iconButton(
        capsule_, QStringLiteral("jobs"), QStringLiteral("tray"), QStringLiteral("Aufträge"), Ink::secondary());
    connect(jobs_, &QAbstractButton::clicked, this, [this] {
        if (onJobs)
            onJobs();
    });
    settings_ = iconButton(capsule_, QStringLiteral("settings"), QStringLiteral("gearshape"),
        QStringLiteral("Einstellungen   ⌘,"), Ink::secondary());
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        if (onSettings)
            onSettings();
    });

    order_ = { searchSymbol_, back_, breadcrumbs_, search_, title_, spacer_, activity_, dock_, chat_, slack_, jobs_,
        settings_ };
    for (QWidget* item : order_)
        row->addWidget(item, item == search_ || item == spacer_ ? 1 : 0);
    apply(State {});
}

QString TopBar::chatSeed(const QString& route, const QString& query)
{
    if (!route.isEmpty() || query.startsWith(QLatin1Char('/')))
        return {};
    return query;
}

QString TopBar::pinToolTip(bool shelfActive, bool pinned)
{
    if (shelfActive)
        return QStringLiteral("Dock-Einstellungen");
    if (pinned)
        return QStringLiteral("Vom Dock lösen");
    return QStringLiteral("Im Dock anheften · startet das Dock neu");
}

void TopBar::apply(const State& state)
{
    state_ = state;
    const bool start = state.route.isEmpty();
    searchSymbol_->setVisible(start);
    back_->setVisible(!start);
    breadcrumbs_->setVisible(!start);

    const bool field = state.normal && !state.dockInput;
    const bool titled = state.normal && state.dockInput;
    search_->setVisible(field);
    QString title;
    if (titled && start)
        title = state.query.isEmpty() ? QStringLiteral("Delvane") : QStringLiteral("Suchergebnisse");
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
    spacer_->setVisible(!field);
    activity_->setVisible(state.busy);

    dock_->setSymbol(state.pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"));
    dock_->setColours(state.pinned ? Ink::accent() : Ink::secondary());
    dock_->setToolTip(pinToolTip(state.shelfActive, state.pinned));
    dock_->setAccessibleName(dock_->toolTip());

    chat_->setVisible(state.chatButton);
    slack_->setVisible(state.slackShown);
    slack_->setLabel(QString::number(state.slackUnread), QStringLiteral("number.square.fill"));
    jobs_->setSymbol(state.jobsRunning ? QStringLiteral("hourglass") : QStringLiteral("tray"));
}

void TopBar::orderFocus()
{
    QList<QWidget*> chain;
    for (QWidget* item : std::as_const(order_)) {
        if (item->focusPolicy() & Qt::TabFocus) {
            chain.append(item);
            continue;
        }
        QList<QAbstractButton*> inside = item->findChildren<QAbstractButton*>();
        std::stable_sort(inside.begin(), inside.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (QAbstractButton* button : inside)
            chain.append(button);
    }
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QStringList TopBar::items() const
{
    QStringList result;
    for (QWidget* item : order_)
        if (!item->isHidden() && item != spacer_)
            result << item->objectName();
    return result;
}

PlainButton* TopBar::button(const QString& name) const
{
    for (QWidget* item : order_)
        if (item->objectName() == name)
            return qobject_cast<PlainButton*>(item);
    return nullptr;
}

void TopBar::paintEvent(QPaintEvent*) { }

void TopBar::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
}
