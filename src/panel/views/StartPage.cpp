/*
 * Lays out the start page's fixed column once in the constructor and fills its changing parts from
 * a State. apply() compares the new state with the stored one and rebuilds just the chip row or
 * the meeting row when its inputs differ. The rebuilds read state_, so it is stored before they
 * run. Clicks leave through the std::function members, which are tested at click time and so may
 * be set after construction or left empty. CardButton supplies the clickable face for both meeting
 * cards and the calendar hint.
 */
#include "panel/views/StartPage.h"

#include "panel/views/Badge.h"
#include "panel/views/Controls.h"
#include "panel/views/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

CardButton::CardButton(double radius, QWidget* parent)
    : QAbstractButton(parent)
    , radius_(radius)
{
    // A click or the Tab key leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The layout set on the card decides its size, so filling the layout is enough to size the button.
// A card without a layout asks for 40 by 40.
QSize CardButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(40, 40);
}
QSize CardButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(40, 40);
}

// Paints just the background; the child views draw themselves on top afterwards. While pressed,
// the fill goes from the soft 7.5 % to 12 % of the primary colour.
void CardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Theme::fillShape(painter, QRectF(rect()), radius_, isDown() ? Theme::primary(0.12) : Theme::soft());
}

namespace {

// Puts a title at the left and `trailing` at the right edge, with the stretch between them taking
// the spare width. The row becomes the parent of `trailing`, so callers create it without one.
QWidget* header(QWidget* parent, const QString& text, QWidget* trailing)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new LineLabel(text, Theme::font(13, QFont::DemiBold), Ink::primary(), row);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(title);
    layout->addStretch(1);
    trailing->setParent(row);
    layout->addWidget(trailing);
    return row;
}

// Child views of a card draw only; the card takes every click.
void passClicks(QWidget* view)
{
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

// The labels double as the values handed to onChip, so changing a text here changes what the
// receiver gets. With the plug-in on there are six, "Quarn" standing between "Apps" and "Skills";
// without it, five.
QStringList StartPage::chips(bool quarn)
{
    QStringList result;
    for (const QString& label : { QStringLiteral("Alles"), QStringLiteral("Chat"), QStringLiteral("Dateien"),
             QStringLiteral("Apps"), QStringLiteral("Quarn"), QStringLiteral("Skills") })
        if (label != QStringLiteral("Quarn") || quarn)
            result << label;
    return result;
}

StartPage::StartPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("startPage"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 14, 22, 8);
    column->setSpacing(14);

    // 1. Chips and the shortcut.
    auto* chipBox = new QWidget(this);
    chipRow_ = new QHBoxLayout(chipBox);
    chipRow_->setContentsMargins(0, 0, 0, 0);
    chipRow_->setSpacing(6);
    // The stretch goes in before the badge and keeps it at the right edge. rebuildChips() later
    // inserts the chips in front of both.
    chipRow_->addStretch(1);
    shortcut_ = new Badge({}, chipBox);
    shortcut_->setObjectName(QStringLiteral("shortcut"));
    chipRow_->addWidget(shortcut_);
    column->addWidget(chipBox);

    // 2. Meetings header.
    allMeetings_ = new PlainButton;
    allMeetings_->setObjectName(QStringLiteral("allMeetings"));
    allMeetings_->setLabel(QStringLiteral("Alle Termine →"));
    allMeetings_->setFont(Theme::font(12));
    allMeetings_->setColours(Ink::secondary());
    connect(allMeetings_, &QAbstractButton::clicked, this, [this] {
        if (onAllMeetings)
            onAllMeetings();
    });
    column->addWidget(header(this, QStringLiteral("Nächste Termine"), allMeetings_));

    // 3. Meetings or the calendar hint.
    auto* meetingBox = new QWidget(this);
    meetingRow_ = new QHBoxLayout(meetingBox);
    meetingRow_->setContentsMargins(0, 0, 0, 0);
    meetingRow_->setSpacing(8);
    column->addWidget(meetingBox);

    // 4. Quick actions header.
    quickActions_ = new PlainButton;
    quickActions_->setObjectName(QStringLiteral("quickActions"));
    quickActions_->setLabel(QStringLiteral("Aktionen suchen"), QStringLiteral("magnifyingglass"));
    quickActions_->setFont(Theme::font(12, QFont::Medium));
    quickActions_->setSymbolSize(12);
    quickActions_->setSpacing(5);
    quickActions_->setColours(Ink::primary());
    quickActions_->setPadding(QMargins(10, 5, 10, 5));
    quickActions_->setFill(Fill::capsule(Ink::soft()));
    quickActions_->setToolTip(QStringLiteral("Nur Schnellaktionen durchsuchen"));
    connect(quickActions_, &QAbstractButton::clicked, this, [this] {
        if (onQuickActions)
            onQuickActions();
    });
    column->addWidget(header(this, QStringLiteral("Schnellaktionen"), quickActions_));
}

void StartPage::apply(const State& state)
{
    // built_ covers the first call: a default State equals the initial state_, and without the
    // flag the page would stay without chips and calendar hint.
    if (built_ && state == state_)
        return;
    // Both comparisons need the old state, so they come before state_ is overwritten.
    const bool chipsChanged = !built_ || state.quarn != state_.quarn;
    const bool meetingsChanged
        = !built_ || state.meetings != state_.meetings || state.calendarText != state_.calendarText;
    state_ = state;
    built_ = true;
    shortcut_->setText(state.shortcut);
    if (chipsChanged)
        rebuildChips();
    if (meetingsChanged)
        rebuildMeetings();
}

void StartPage::rebuildChips()
{
    // deleteLater() keeps a chip alive until control is back in the event loop, which matters when
    // its own click leads through onChip to a rebuild. Until then it would still show and take up
    // room, hence hide().
    for (PlainButton* chip : chipButtons_) {
        chip->hide();
        chip->deleteLater();
    }
    chipButtons_.clear();
    // New chips go in at 0, 1, 2 and so on, which keeps them in label order and pushes the
    // stretch, the badge and old chips awaiting deletion behind them.
    int position = 0;
    for (const QString& label : chips(state_.quarn)) {
        auto* chip = new PlainButton(chipRow_->parentWidget());
        chip->setObjectName(QStringLiteral("chip"));
        chip->setLabel(label);
        chip->setFont(Theme::font(12, QFont::Medium));
        chip->setPadding(QMargins(11, 6, 11, 6));
        // The start page shows only under the filter "Alles", so that chip is the lit one.
        const bool lit = label == QStringLiteral("Alles");
        chip->setColours(lit ? Ink::primary() : Ink::secondary());
        chip->setFill(Fill::rounded(7, lit ? Ink::primary(0.12) : Ink(QColor(Qt::transparent))));
        // The label is captured by value, since the list it comes from is gone once the loop ends.
        connect(chip, &QAbstractButton::clicked, this, [this, label] {
            if (onChip)
                onChip(label);
        });
        chipRow_->insertWidget(position++, chip);
        chipButtons_.append(chip);
    }
}

// Shows either up to three meeting cards or the calendar hint, never both. The old widgets are
// hidden and deleted later for the same reason as in rebuildChips().
void StartPage::rebuildMeetings()
{
    for (QWidget* card : cards_) {
        card->hide();
        card->deleteLater();
    }
    cards_.clear();
    if (hint_) {
        hint_->hide();
        hint_->deleteLater();
        // calendarHint() reports null while meetings are shown, so the pointer is cleared here and
        // set again only at the end of the hint branch.
        hint_ = nullptr;
    }
    QWidget* box = meetingRow_->parentWidget();
    if (!state_.meetings.isEmpty()) {
        // Five meetings give three cards, two give two.
        for (int i = 0; i < std::min<int>(3, state_.meetings.size()); ++i) {
            const Meeting& meeting = state_.meetings[i];
            auto* card = new CardButton(16, box);
            card->setObjectName(QStringLiteral("meeting"));
            // The id travels on the card as a dynamic property, while a click reports the position
            // in the list.
            card->setProperty("meetingID", meeting.id);
            auto* lines = new QVBoxLayout(card);
            lines->setContentsMargins(13, 13, 13, 13);
            lines->setSpacing(7);
            auto* first = new QHBoxLayout;
            first->setSpacing(5);
            auto* symbol = new SymbolView(
                meeting.video ? QStringLiteral("video.fill") : QStringLiteral("calendar"), 11, Ink::accent(), card);
            auto* time = new LineLabel(meeting.time, Theme::font(10, QFont::Bold), Ink::accent(), card);
            time->setObjectName(QStringLiteral("time"));
            first->addWidget(symbol);
            first->addWidget(time, 1);
            lines->addLayout(first);
            auto* title = new LineLabel(meeting.title, Theme::font(13, QFont::Medium), Ink::primary(), card);
            title->setObjectName(QStringLiteral("title"));
            lines->addWidget(title);
            // The views have different types and an initializer list needs one, hence the casts to
            // QWidget.
            for (QWidget* child :
                { static_cast<QWidget*>(symbol), static_cast<QWidget*>(time), static_cast<QWidget*>(title) })
                passClicks(child);
            // Ignoring the width hint, together with the equal stretch of 1 below, gives the cards
            // equal widths. Otherwise a long title could claim more room than its neighbours have.
            card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            // The height is read from the layout, so this has to follow the adding of all its
            // lines.
            card->setFixedHeight(lines->sizeHint().height());
            // Cards are made from the front of the list in order, so `i` is also the index into
            // the state's meetings.
            connect(card, &QAbstractButton::clicked, this, [this, i] {
                if (onMeeting)
                    onMeeting(i);
            });
            meetingRow_->addWidget(card, 1);
            cards_.append(card);
        }
        return;
    }
    // Reached only with an empty meeting list: one wide card with an icon tile, two lines of text
    // and a chevron.
    auto* hint = new CardButton(16, box);
    hint->setObjectName(QStringLiteral("calendarHint"));
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(13, 13, 13, 13);
    row->setSpacing(14);
    auto* tile = new SymbolView(QStringLiteral("calendar"), 17, Ink::accent(), hint);
    tile->setFrame(QSize(38, 38));
    tile->setFill(Fill::rounded(10, Ink::accent(0.10)));
    row->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    hintTitle_ = new LineLabel(state_.calendarText, Theme::font(13, QFont::Medium), Ink::primary(), hint);
    hintTitle_->setObjectName(QStringLiteral("calendarText"));
    auto* help = new LineLabel(
        QStringLiteral("Kalender und Konten in den Einstellungen auswählen"), Theme::caption(), Ink::secondary(), hint);
    texts->addWidget(hintTitle_);
    texts->addWidget(help);
    // The texts take the spare width, which pushes the chevron to the right edge. Adding the
    // nested layout also hands its ownership to the row.
    row->addLayout(texts, 1);
    auto* chevron = new SymbolView(QStringLiteral("chevron.right"), 13, Ink::tertiary(), hint);
    row->addWidget(chevron);
    for (QWidget* child : { static_cast<QWidget*>(tile), static_cast<QWidget*>(hintTitle_), static_cast<QWidget*>(help),
             static_cast<QWidget*>(chevron) })
        passClicks(child);
    // As with the meeting cards, the height is taken once the row is complete.
    hint->setFixedHeight(row->sizeHint().height());
    connect(hint, &QAbstractButton::clicked, this, [this] {
        if (onCalendarHint)
            onCalendarHint();
    });
    meetingRow_->addWidget(hint, 1);
    hint_ = hint;
}
