/*
 * Builds the question card anew whenever the question list reports a change or the card gets
 * another size, instead of patching the existing widgets. The constructor, the resize handler and
 * the list's signal all lead into one rebuild, which reads the current question, picks a layout
 * from the card's width and height, and keeps pointers to the parts it made. A click on the answer
 * area goes to the strip's controller; the arrows step the list and the context menu removes a
 * question. Such a click can itself set off the next rebuild, so old parts are detached first and
 * deleted later.
 */
#include "dock/QuarnQuestionView.h"

#include "agents/QuarnQuestions.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/views/Controls.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// The size is set in pixels, so it does not vary with the display's font resolution. It is held to
// at least 1 because Qt refuses a pixel size of zero or less.
QFont fontOf(double points, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setWeight(weight);
    return font;
}

// Writes the colour with its alpha first, as Qt style sheets read it, so translucent ink stays
// translucent: opaque white becomes "color: #ffffffff".
QString colour(const QColor& c)
{
    return QStringLiteral("color: %1").arg(c.name(QColor::HexArgb));
}

const QColor secondaryInk = QColor::fromRgbF(1, 1, 1, 0.88);
// The panel's accent as it reads on the dock's dark glass, whatever the desktop's theme.
const QColor accent = QColor::fromRgbF(0.5, 0.8, 1.0);

// The answer button: the whole label rectangle is its click area.
class AnswerArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> pressed;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press that is dragged off the area and released outside does nothing, which lets the
        // user change their mind.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && pressed) {
            // The copy keeps the callable alive while it runs, even if the call ends up destroying
            // this widget; no member is touched afterwards.
            const std::function<void()> run = pressed;
            run();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
};

// A label of one line that cuts what does not fit.
class OneLine : public QLabel {
public:
    OneLine(QString text, QWidget* parent)
        : QLabel(parent)
        , full_(std::move(text))
    {
        // With no minimum and an ignored size hint, the layout alone decides the width, so a long
        // text cannot widen the card.
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from the full text, not from what the label shows now; otherwise words lost in a
        // narrow layout would not come back when it widens.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

} // namespace

// The list is not owned: the card keeps a QPointer to it and checks that before each use.
QuarnQuestionView::QuarnQuestionView(WidgetSource source, QuarnQuestions& questions, QWidget* parent)
    : QWidget(parent)
    , source_(std::move(source))
    , questions_(&questions)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("questionCard"));
    connect(&questions, &QuarnQuestions::changed, this, &QuarnQuestionView::rebuild);
    rebuild();
}

// A card 54 high gives 12.42, so 12; one 40 high gives 9 and is raised to 10; one 71 high gives 16
// and is lowered to 14.
double QuarnQuestionView::textSize(double height)
{
    return std::clamp(std::floor(height * 0.23), 10.0, 14.0);
}

void QuarnQuestionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rebuild notes the size it was made for, so a resize event for that same size does no
    // work twice.
    if (size() != builtFor_)
        rebuild();
}

// Clears the old parts and their pointers before the first early return, so with no list or no
// question the card is empty and its accessors answer null.
void QuarnQuestionView::rebuild()
{
    builtFor_ = size();
    // The old parts go later: a click on one of them may be what changed the questions.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        // Detaching matters as well as hiding: the loop at the end of the rebuild shows each child
        // it finds and would bring the old parts back.
        child->setParent(nullptr);
        child->deleteLater();
    }
    // A widget takes a new layout only once the old one is gone. On the first run there is none,
    // and deleting null does nothing.
    delete layout();
    answer_ = nullptr;
    session_ = question_ = tail_ = position_ = nullptr;
    up_ = down_ = nullptr;
    if (!questions_)
        return;
    const std::optional<QuarnQuestion> current = questions_->current();
    if (!current)
        return;
    const double w = width();
    const double h = height();
    // The height thresholds build on each other: from 48 the session gets its own line, from 54
    // the counter fits between the arrows, from 71 the question may take two lines.
    const bool compact = h < 48;
    const bool narrow = w < 232;
    const double s = textSize(h);
    const QString label = current->chat.label();

    auto* row = new QHBoxLayout(this);
    // The slot gives the size; the parts never ask for more.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(0, 0, compact ? 5 : 9, 0);
    row->setSpacing(5);

    // 1. The answer button.
    auto* area = new AnswerArea(this);
    area->setCursor(Qt::PointingHandCursor);
    area->setToolTip(label + QStringLiteral(" · ") + current->text);
    area->setAccessibleName(QStringLiteral("Direkt antworten · ") + label + QStringLiteral(" · ") + current->text);
    QPointer<QuarnQuestionView> self(this);
    // The area is detached before it is deleted and so can outlive the card briefly; the callback
    // therefore holds the card weakly.
    area->pressed = [self] {
        if (self)
            self->answer();
    };
    answer_ = area;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(compact ? 0 : 2);
    // This stretch and the one after the reply row share the spare height, which keeps the text
    // centred vertically.
    column->addStretch(1);
    if (!compact) {
        session_ = new OneLine(label, area);
        session_->setFont(fontOf(s - 2, QFont::DemiBold));
        session_->setStyleSheet(colour(secondaryInk));
        column->addWidget(session_);
    }
    const int questionLines = h >= 71 ? 2 : 1;
    if (questionLines == 1) {
        question_ = new OneLine(current->text, area);
    } else {
        question_ = new QLabel(current->text, area);
        question_->setWordWrap(true);
        question_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    question_->setFont(fontOf(s, QFont::Medium));
    question_->setStyleSheet(colour(Qt::white));
    // Caps the label at its whole lines plus one pixel, so a longer question is cut instead of
    // pushing the reply row down. With a line spacing of 17, two lines give 35.
    question_->setMaximumHeight(QFontMetrics(question_->font()).lineSpacing() * questionLines + 1);
    column->addWidget(question_);

    auto* reply = new QHBoxLayout;
    reply->setSpacing(4);
    const double replySize = std::max(s - 1, 9.0);
    auto* direct = new PlainButton(area);
    direct->setLabel(QStringLiteral("Direkt antworten"), QStringLiteral("arrowshape.turn.up.left.fill"));
    direct->setFont(fontOf(replySize, QFont::DemiBold));
    direct->setSpacing(4);
    direct->setColours(accent, accent);
    // This button is only the picture of one: clicks pass through to the area beneath, so the
    // whole rectangle acts the same way and a click is handled once.
    direct->setAttribute(Qt::WA_TransparentForMouseEvents);
    direct->setFocusPolicy(Qt::NoFocus);
    reply->addWidget(direct);
    // A compact card has no session line, so the session follows the reply text if there is room.
    // At 300 × 40 it shows here; at 200 × 40 it is left to the tooltip.
    if (compact && !narrow) {
        tail_ = new OneLine(QStringLiteral("· ") + label, area);
        tail_->setFont(fontOf(replySize, QFont::DemiBold));
        tail_->setStyleSheet(colour(secondaryInk));
        reply->addWidget(tail_, 1);
    } else {
        reply->addStretch(1);
    }
    column->addLayout(reply);
    column->addStretch(1);
    row->addWidget(area, 1);

    // 2. The arrows between several questions.
    const int count = int(questions_->items->size());
    if (count >= 2) {
        const int index = questions_->index();
        auto* stepper = new QWidget(this);
        stepper->setFixedWidth(26);
        auto* arrows = new QVBoxLayout(stepper);
        arrows->setContentsMargins(0, 0, 0, 0);
        arrows->setSpacing(0);
        auto arrow = [&](const QString& symbol, const QString& help, int delta) {
            auto* button = new PlainButton(stepper);
            button->setLabel({}, symbol);
            button->setFont(fontOf(10, QFont::DemiBold));
            button->setColours(QColor(Qt::white), QColor(Qt::white));
            button->setToolTip(help);
            button->setAccessibleName(help);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            const int next = index + delta;
            // Index 0 is the newest question. With three questions at index 0, the upper arrow
            // would lead to -1 and is disabled, the lower one leads to 1, and the counter reads
            // 1/3.
            button->setEnabled(next >= 0 && next < count);
            QPointer<QuarnQuestions> list = questions_;
            // Captures by value, since the click comes long after the locals of this rebuild are
            // gone.
            connect(button, &QAbstractButton::clicked, button, [list, delta] {
                if (list)
                    list->step(delta);
            });
            arrows->addWidget(button, 1);
            return button;
        };
        up_ = arrow(QStringLiteral("chevron.up"), QStringLiteral("Neuere Frage"), -1);
        if (h >= 54) {
            position_ = new QLabel(QStringLiteral("%1/%2").arg(index + 1).arg(count), stepper);
            QFont digits = fontOf(9, QFont::Normal);
            digits.setStyleHint(QFont::Monospace);
            digits.setFamily(QStringLiteral("monospace"));
            position_->setFont(digits);
            position_->setAlignment(Qt::AlignCenter);
            position_->setStyleSheet(colour(secondaryInk));
            arrows->addWidget(position_);
        }
        down_ = arrow(QStringLiteral("chevron.down"), QStringLiteral("Ältere Frage"), 1);
        row->addWidget(stepper);
    }
    // Children added to a parent that is already visible start out hidden, so a rebuild on screen
    // has to show them itself.
    for (QWidget* child : findChildren<QWidget*>())
        child->show();
}

void QuarnQuestionView::answer()
{
    ShelfStrip* strip = source_.strip;
    if (!strip || !strip->controller || !questions_)
        return;
    // Asks for the question at the moment of the click instead of keeping the one the card was
    // built with.
    if (const std::optional<QuarnQuestion> current = questions_->current())
        strip->controller->answer(*current, strip, source_.key);
}

void QuarnQuestionView::hideQuestion()
{
    ShelfStrip* strip = source_.strip;
    if (!strip || !strip->controller || !questions_)
        return;
    const std::optional<QuarnQuestion> current = questions_->current();
    if (!current)
        return;
    // The question was copied out of the list above, so it stays valid while the list removes it
    // and the card rebuilds.
    ShelfController& c = *strip->controller;
    c.questions->remove(*current);
    // Only the last question to leave changes whether the dock needs room for this card, so the
    // dock's layout is updated just then.
    if (c.questions->items->isEmpty())
        c.updateQuestionLayout();
}

void QuarnQuestionView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!questions_ || !questions_->current())
        return;
    QMenu menu(this);
    QPointer<QuarnQuestionView> self(this);
    menu.addAction(QStringLiteral("Frage ausblenden"), this, [self] {
        if (self)
            self->hideQuestion();
    });
    menu.exec(event->globalPos());
}
