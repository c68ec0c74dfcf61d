#pragma once

#include <QList>
#include <QString>
#include <QAbstractButton>
#include <QWidget>

#include <functional>

class Badge;
class LineLabel;
class PlainButton;
class QHBoxLayout;

// The block above the result list on the start page: filter chips with the
// shortcut badge, the next meetings (or the calendar hint) and the way into the
// quick actions.
class StartPage : public QWidget {
    Q_OBJECT
public:
    struct Meeting {
        QString id;
        QString time;
        QString title;
        bool video = false;
        bool operator==(const Meeting&) const = default;
    };
    struct State {
        bool quarn = false;          // the "quarn" plug-in is on
        QString shortcut;            // label of the chosen panel shortcut
        QList<Meeting> meetings;     // in list order; only the first three show
        QString calendarText;
        bool operator==(const State&) const = default;
    };

    // The chip labels in order ("Quarn" only with the plug-in on).
    static QStringList chips(bool quarn);

    explicit StartPage(QWidget* parent = nullptr);
    void apply(const State& state);

    std::function<void(const QString& chip)> onChip;
    std::function<void()> onAllMeetings;
    std::function<void(int index)> onMeeting;
    std::function<void()> onCalendarHint;
    std::function<void()> onQuickActions;

    QList<PlainButton*> chipButtons() const { return chipButtons_; }
    Badge* shortcut() const { return shortcut_; }
    // The meeting cards shown (at most three) and the calendar hint (null while
    // there are meetings).
    QList<QWidget*> meetingCards() const { return cards_; }
    QWidget* calendarHint() const { return hint_; }
    PlainButton* allMeetings() const { return allMeetings_; }
    PlainButton* quickActions() const { return quickActions_; }

private:
    void rebuildChips();
    void rebuildMeetings();

    State state_;
    bool built_ = false;
    QHBoxLayout* chipRow_ = nullptr;
    QList<PlainButton*> chipButtons_;
    Badge* shortcut_ = nullptr;
    QHBoxLayout* meetingRow_ = nullptr;
    QList<QWidget*> cards_;
    QWidget* hint_ = nullptr;
    LineLabel* hintTitle_ = nullptr;
    PlainButton* allMeetings_ = nullptr;
    PlainButton* quickActions_ = nullptr;
};

// A button whose face is a laid-out group of views on a filled shape (meeting
// cards, the calendar hint).
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    CardButton(double radius, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double radius_;
};
