/*
 * Shows one dock widget as a card, either small in the strip's row or large with a header, and
 * keeps it in step with its visibility. The constructor first chooses the kind of card from the
 * source and the installed plugins, then builds the frame around that card, since the content is
 * made from the choice, and last applies the visibility. After that, resizing only rescales the
 * small row, and visibility changes show or hide the content and redraw the pin. Clicks act
 * through copies of the WidgetSource held by the handlers. The clock and script cards run
 * themselves: one sets a new timer at each tick, the other works only between being shown and
 * being hidden.
 */
#include "dock/DockWidget.h"

#include "dock/AgentWidget.h"
#include "dock/InfoCard.h"
#include "dock/MediaCard.h"
#include "dock/MusicState.h"
#include "dock/NoteCard.h"
#include "dock/ScriptCard.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SystemCard.h"
#include "dock/internal/CardParts.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "plugins/Plugins.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPropertyAnimation>

#include <algorithm>

namespace {

using namespace cardParts;

const QColor pinBlue = QColor::fromRgbF(0.02, 0.32, 0.76);

// The panel model the cards that show the program's own state follow.
Model* cardModel(const WidgetSource& source)
{
    // Null when the source has no strip or the strip no controller, so the agent and info cards
    // can be built without a model.
    return source.strip && source.strip->controller ? source.strip->controller->model : nullptr;
}

// What a card's main area does: in the small form the details, in the large the slot.
void pressMain(const WidgetSource& source, bool large)
{
    if (large)
        source.launch();
    else
        source.details();
}

} // namespace

namespace {
// Sets every property that depends on the saved state, in both directions, because follow calls it
// again on a pin that already has the other look.
void showPin(PlainButton* pin, bool saved, bool large)
{
    pin->setLabel({}, saved ? QStringLiteral("pin.fill") : QStringLiteral("pin"));
    pin->setColours(primary(large), saved ? QColor(Qt::white) : primary(large));
    // 3 points of padding inside its frame of 24 × 24 (large) or 18 × 16 (small).
    pin->setPadding(QMargins(3, 3, 3, 3));
    // The size given here excludes the padding: 18 + 3 + 3 makes 24 for the large form, 12 + 6 by
    // 10 + 6 makes 18 × 16 for the small one.
    pin->setFrame(large ? QSize(18, 18) : QSize(12, 10));
    pin->setFill(saved ? Fill::capsule(pinBlue) : Fill::none());
    pin->setToolTip(saved ? QStringLiteral("Widget einklappen") : QStringLiteral("Ausgeklappt lassen"));
    pin->setAccessibleName(pin->toolTip());
}
} // namespace

QAbstractButton* widgetPin(const WidgetSource& source, bool large, QWidget* parent)
{
    auto* pin = new PlainButton(parent);
    showPin(pin, source.saved(), large);
    const WidgetSource from = source;
    // The handler only passes the click on and does not redraw the pin; DockWidget::follow does
    // that from source.saved().
    QObject::connect(pin, &QAbstractButton::clicked, pin, [from] { from.pin(); });
    return pin;
}

// The order decides: a media source wins over every bundle test, and plugins are looked at only
// when no built-in card fits. Whatever matches nothing keeps the default choice.
DockWidget::Choice DockWidget::choose(const WidgetSource& source, const QList<PluginInfo>& installed)
{
    Choice choice;
    const QString& bundle = source.bundle;
    if (source.mediaID()) {
        choice.card = Card::media;
    } else if (bundle == WidgetIdentity::clock) {
        choice.card = Card::clock;
    } else if (bundle == WidgetIdentity::monitor) {
        choice.card = Card::system;
    } else if (bundle == WidgetIdentity::notes) {
        choice.card = Card::note;
    } else if (WidgetIdentity::agents().contains(bundle)) {
        choice.card = Card::agents;
    } else {
        // A script card needs a source with exactly one tool. A plugin with the id "weather"
        // matches the key "tool:weather".
        if (source.tools.size() == 1) {
            for (const PluginInfo& plugin : installed) {
                if (QStringLiteral("tool:") + plugin.id != source.key)
                    continue;
                if (plugin.widgetCommand) {
                    choice.card = Card::script;
                    choice.plugin = plugin;
                    choice.command = *plugin.widgetCommand;
                }
                // The search ends at the first plugin with this key, even if it has no widget
                // command; the card then stays the default one.
                break;
            }
        }
    }
    return choice;
}

double DockWidget::smallScale(double height)
{
    // 36 points is full size: (36 - 2) / 34 = 1. A height of 19 gives 0.5, and anything lower
    // stays at 0.5 so the row does not shrink further.
    return std::clamp((height - 2) / 34, 0.5, 1.0);
}

DockWidget::DockWidget(WidgetSource source, bool large, WidgetVisibility* visibility, QWidget* parent)
    : QWidget(parent)
    , source_(std::move(source))
    , large_(large)
    , visibility_(visibility)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Must come before build, because makeContent reads the choice, including the plugin and
    // command of a script card.
    choice_ = choose(source_, plugins().installed());
    build();
    if (visibility_)
        connect(visibility_, &WidgetVisibility::changed, this, &DockWidget::follow);
    // Called once by hand, because the signal reports later changes only. Without a visibility
    // object the card counts as visible.
    follow();
}

void DockWidget::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The row gets a widget of its own so that fitRow can lift it out into a scaled scene and put
    // it back while this widget stays in the strip.
    body_ = new QWidget(this);
    outer->addWidget(body_);
    content_ = makeContent();
    if (large_) {
        auto* column = new QVBoxLayout(body_);
        column->setContentsMargins(17, 17, 17, 17);
        column->setSpacing(12);
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        auto* open = new PlainButton(body_);
        open->setLabel(source_.title, QStringLiteral("arrow.up.right"));
        open->setFont(sized(13, QFont::DemiBold));
        open->setAccessibleName(source_.title);
        const WidgetSource from = source_;
        connect(open, &QAbstractButton::clicked, open, [from] { from.launch(); });
        auto* icon = new QLabel(body_);
        icon->setPixmap(source_.icon.pixmap(24, 24));
        icon->setFixedSize(24, 24);
        header->addWidget(icon);
        header->addWidget(open);
        header->addStretch(1);
        pin_ = widgetPin(source_, true, body_);
        header->addWidget(pin_);
        auto* close = new PlainButton(body_);
        close->setLabel({}, QStringLiteral("xmark.circle.fill"));
        close->setSymbolSize(16);
        close->setColours(secondary(true), secondary(true));
        close->setToolTip(QStringLiteral("Schließen"));
        close->setAccessibleName(close->toolTip());
        // Strip and controller are tested at the time of the click, since they may have gone since
        // the card was built.
        connect(close, &QAbstractButton::clicked, close, [from] {
            if (from.strip && from.strip->controller)
                from.strip->controller->closeStack();
        });
        header->addWidget(close);
        column->addLayout(header);
        column->addWidget(content_, 1);
        return;
    }
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(2);
    row->addWidget(content_, 1);
    auto* buttons = new QWidget(body_);
    auto* stack = new QVBoxLayout(buttons);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* more = new PlainButton(buttons);
    more->setLabel({}, QStringLiteral("chevron.up"));
    more->setFont(sized(10, QFont::DemiBold));
    more->setFrame(QSize(18, 16));
    more->setColours(primary(false), primary(false));
    more->setToolTip(QStringLiteral("Details anzeigen"));
    more->setAccessibleName(more->toolTip());
    const WidgetSource from = source_;
    connect(more, &QAbstractButton::clicked, more, [from] { from.details(); });
    details_ = more;
    pin_ = widgetPin(source_, false, buttons);
    stack->addStretch(1);
    stack->addWidget(more);
    stack->addWidget(pin_);
    stack->addStretch(1);
    buttonsFade_ = new QGraphicsOpacityEffect(buttons);
    // The buttons start invisible but keep their place in the row, so the content does not shift
    // when setHovering fades them in. The large form creates no such effect.
    buttonsFade_->setOpacity(0);
    buttons->setGraphicsEffect(buttonsFade_);
    row->addWidget(buttons);
}

QWidget* DockWidget::makeContent()
{
    const WidgetSource& s = source_;
    switch (choice_.card) {
    case Card::media: {
        // A demo source gets the demo player whatever its media id says. The id can be read
        // without a test because choose picks the media card only when there is one.
        MusicState& player = s.demo                   ? MusicState::demo()
            : *s.mediaID() == WidgetIdentity::spotify ? MusicState::spotify()
                                                      : MusicState::music();
        auto* card = new MediaCard(player, large_, { s.title, s.icon.pixmap(64, 64), s.demo }, body_);
        const WidgetSource from = s;
        connect(card, &MediaCard::detailsWanted, card, [from] { from.details(); });
        connect(card, &MediaCard::launchWanted, card, [from] { from.launch(); });
        return card;
    }
    case Card::clock:
        return new ClockCard(s, large_, body_);
    case Card::system: {
        auto* card = new SystemCard(large_, QStringLiteral("/proc"), body_);
        const WidgetSource from = s;
        // Copied into a local so that the handler captures the value and not this widget.
        const bool large = large_;
        connect(card, &SystemCard::pressed, card, [from, large] { pressMain(from, large); });
        return card;
    }
    case Card::note: {
        auto* card = new NoteCard(large_, body_);
        const WidgetSource from = s;
        connect(card, &NoteCard::detailsWanted, card, [from] { from.details(); });
        return card;
    }
    case Card::script:
        // The plugin is set wherever choose picks the script card, so it can be dereferenced here.
        return new ScriptCardView(*choice_.plugin, choice_.command, s, large_, body_);
    case Card::agents:
        return new AgentWidget(s, large_, cardModel(s), body_);
    case Card::info:
        // Leaves the switch for the info card below, which is also the result for any value
        // without a case of its own.
        break;
    }
    return new InfoCard(s, large_, cardModel(s), body_);
}

// Brings the card in line with the visibility object and the saved state. It reads everything anew
// on each call, so it can run at any time after build.
void DockWidget::follow()
{
    const bool visible = !visibility_ || visibility_->visible();
    // A pending question's card is drawn by the question feature: the card steps aside.
    const bool question = !large_ && visibility_ && visibility_->questionKey() == source_.key && source_.strip;
    body_->setVisible(visible);
    // A pending question hides only the content. The body stays, and with it the small row's
    // detail and pin buttons.
    content_->setVisible(visible && !question);
    if (!large_)
        showOverlay(visible, question);
    if (auto* pin = qobject_cast<PlainButton*>(pin_))
        showPin(pin, source_.saved(), large_);
}

void DockWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitRow();
}

// Switches the small row between two states: from 36 points up it sits directly in this widget's
// layout, below that it is drawn through a scaled view. `scaler_` tells which state holds, and it
// and `proxy_` are set and cleared together. The large form is never scaled.
void DockWidget::fitRow()
{
    if (large_)
        return;
    const double k = smallScale(height());
    // The cast relies on build having installed a QVBoxLayout as this widget's layout.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    if (k >= 1) {
        scale_ = 1;
        if (!scaler_)
            return;
        // Drawn as it is again: the row goes back into this widget.
        proxy_->setWidget(nullptr);
        // The proxy had to let go of the row first; a widget still embedded in a scene cannot
        // simply be moved to another parent.
        body_->setParent(this);
        outer->addWidget(body_);
        // Qt hides a widget when its parent changes, so the row has to be shown again.
        body_->show();
        delete scaler_;
        scaler_ = nullptr;
        proxy_ = nullptr;
        return;
    }
    if (!scaler_) {
        // The row keeps its design height of 36 points and is drawn smaller: a
        // proxy in a scene, scaled from the top leading corner, which also maps
        // the pointer back to the buttons inside.
        auto* scene = new QGraphicsScene(this);
        auto* view = new QGraphicsView(scene, this);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view->setBackgroundBrush(Qt::NoBrush);
        view->setStyleSheet(QStringLiteral("background: transparent; border: none"));
        view->viewport()->setAutoFillBackground(false);
        view->setAttribute(Qt::WA_TranslucentBackground);
        view->viewport()->setAttribute(Qt::WA_TranslucentBackground);
        view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        view->setMouseTracking(true);
        outer->removeWidget(body_);
        // A scene accepts only a widget without a parent, so the row leaves both the layout and
        // this widget before addWidget.
        body_->setParent(nullptr);
        body_->setAttribute(Qt::WA_TranslucentBackground);
        proxy_ = scene->addWidget(body_);
        proxy_->setTransformOriginPoint(0, 0);
        outer->addWidget(view);
        scaler_ = view;
        view->show();
    }
    scale_ = k;
    proxy_->setScale(k);
    // The row is laid out larger by 1 / k and then drawn smaller by k, so it fills the widget
    // exactly. At 200 × 19 the scale is 0.5 and the row is laid out at 400 × 38; at a height of 30
    // it is about 0.82 and the row gets about 36.4.
    proxy_->setGeometry(QRectF(0, 0, width() / k, height() / k));
    // The scene is as large as the view, so there is nothing to scroll or to align.
    scaler_->scene()->setSceneRect(0, 0, width(), height());
    // Set directly so that the view has the right size at once and does not wait for the layout's
    // next pass.
    scaler_->setGeometry(rect());
}

void DockWidget::setHovering(bool hovering)
{
    if (!buttonsFade_)
        return;
    // No start value is set, so the fade begins at the current opacity: a pointer that leaves
    // halfway fades out from there without a jump to 1. The animation deletes itself at its end.
    auto* fade = new QPropertyAnimation(buttonsFade_, "opacity", this);
    fade->setDuration(140);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setEndValue(hovering ? 1.0 : 0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void DockWidget::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void DockWidget::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

ClockCard::ClockCard(const WidgetSource& source, bool large, QWidget* parent)
    : QWidget(parent)
    , source_(source)
    , large_(large)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(large ? 0 : 6, 0, 0, 0);
    column->setSpacing(0);
    auto* face = new PressArea(this);
    face->setAccessibleName(QStringLiteral("Uhr"));
    face->setCursor(Qt::PointingHandCursor);
    auto* lines = new QVBoxLayout(face);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    time_ = new QLabel(face);
    time_->setFont(sized(large ? 46 : 16, QFont::DemiBold));
    time_->setStyleSheet(QStringLiteral("color: %1").arg(primary(large).name(QColor::HexArgb)));
    date_ = new QLabel(face);
    date_->setFont(sized(large ? 13 : 11));
    date_->setStyleSheet(QStringLiteral("color: %1").arg(secondary(large).name(QColor::HexArgb)));
    lines->addWidget(time_);
    lines->addWidget(date_);
    const WidgetSource from = source_;
    face->pressed = [from, large] { pressMain(from, large); };
    // This stretch and the one at the end keep the lines centred vertically at any height.
    column->addStretch(1);
    column->addWidget(face, 0, Qt::AlignLeft);
    if (large) {
        auto* timer = new PlainButton(this);
        timer->setLabel(QStringLiteral("Timer in Delvane"));
        timer->setColours(QColor(0x0A, 0x84, 0xFF));
        timer->setAccessibleName(QStringLiteral("Timer in Delvane"));
        connect(timer, &QAbstractButton::clicked, timer, [from] {
            from.openPanel([](ShelfController& c) {
                // The model is tested inside the callback, because a controller can be there
                // without one.
                if (c.model)
                    c.model->go(QStringLiteral("track"));
            });
        });
        column->addSpacing(8);
        column->addWidget(timer, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    // Fills the labels and starts the chain of timers, so it has to follow their creation.
    tick();
}

QString ClockCard::timeText(const QDateTime& at)
{
    const QLocale locale;
    // The hour as the locale writes it, with its day-period marker where it has one.
    const bool twelve = locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('A'), Qt::CaseInsensitive);
    // 15:05 becomes "3:05 PM" in an English locale with the twelve-hour clock and "15:05" where
    // the short format has no marker.
    return locale.toString(at.time(), twelve ? QStringLiteral("h:mm AP") : QStringLiteral("H:mm"));
}

QString ClockCard::dateText(const QDateTime& at)
{
    const QLocale locale;
    // The names of day and month follow the locale; their order, with the day before the month, is
    // fixed.
    return locale.toString(at.date(), QStringLiteral("ddd d. MMM"));
}

// Shows the current time and sets a single timer for the next full minute. As each tick measures
// the rest of the minute anew, a late timer does not shift the following ones.
void ClockCard::tick()
{
    const QDateTime now = QDateTime::currentDateTime();
    time_->setText(timeText(now));
    date_->setText(dateText(now));
    const QTime t = now.time();
    // At 10:20:45.500 this is 60 - 45 - 0.5 = 14.5 seconds.
    const double toNextMinute = 60 - t.second() - t.msec() / 1000.0;
    QPointer<ClockCard> self(this);
    // A tick just before the full minute, at 59.990 for example, would leave 0.01 seconds; the
    // lower limit of 0.05 keeps such remainders from causing a quick run of ticks.
    minute_ = appClock().after(std::max(toNextMinute, 0.05), this, [self] {
        if (self)
            self->tick();
    });
}

ScriptCardView::ScriptCardView(
    PluginInfo plugin, QString command, const WidgetSource& source, bool large, QWidget* parent)
    : QWidget(parent)
    , source_(source)
    , large_(large)
{
    // The runner is a child of this view and goes with it. It is not started here but in
    // showEvent, so a card that is never shown runs nothing.
    runner_ = new ScriptCard(std::move(plugin), std::move(command), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(large ? 0 : 6, 0, 0, 0);
    column->setSpacing(large ? 12 : 2);
    auto* button = new PressArea(this);
    button->setCursor(Qt::PointingHandCursor);
    auto* inside = new QVBoxLayout(button);
    inside->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(button);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setFont(sized(large ? 13 : 11));
    label_->setStyleSheet(QStringLiteral("color: %1").arg(primary(large).name(QColor::HexArgb)));
    // The label covers the button, so it has to let the mouse through for the press to reach the
    // area below it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(label_);
    inside->addStretch(1);
    text_ = button;
    const WidgetSource from = source_;
    button->pressed = [from, large] { pressMain(from, large); };
    column->addWidget(button, 1);
    if (large) {
        auto* open = new PlainButton(this);
        open->setLabel(QStringLiteral("Plugin öffnen"));
        open->setColours(QColor(0x0A, 0x84, 0xFF));
        open->setAccessibleName(QStringLiteral("Plugin öffnen"));
        connect(open, &QAbstractButton::clicked, open, [from] { from.launch(); });
        column->addWidget(open, 0, Qt::AlignLeft);
    }
    connect(runner_, &ScriptCard::changed, this, &ScriptCardView::showResult);
    // Shows what the runner holds already; later results arrive through the signal connected just
    // before.
    showResult();
}

ScriptCardView::~ScriptCardView()
{
    // Covers a card deleted while still shown. After a normal hide this is a second stop.
    runner_->stop();
}

QString ScriptCardView::shown() const
{
    return label_->text();
}

void ScriptCardView::showResult()
{
    // Two lines small, five large: the rest shows only in the popup.
    const QFontMetrics metrics(label_->font());
    const int lines = large_ ? 5 : 2;
    // With a line spacing of 14 the label may be 30 high when small and 72 when large. Longer
    // output is cut off there, while the tooltip set below carries the full text.
    label_->setMaximumHeight(metrics.lineSpacing() * lines + 2);
    label_->setText(runner_->result());
    label_->setToolTip(runner_->result());
}

void ScriptCardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Together with hideEvent this ties the script to what is on screen. DockWidget::follow hides
    // the content when the dock is not visible or a question takes its place, which stops the
    // runner, and showing it again starts it.
    runner_->start();
}

void ScriptCardView::hideEvent(QHideEvent* event)
{
    runner_->stop();
    QWidget::hideEvent(event);
}
