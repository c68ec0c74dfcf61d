#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class Badge;
class LineLabel;
class LinesLabel;
class PlainButton;

// The strip along the panel's lower edge: the status line on the left, the
// keyboard hints and the Command-K button on the right. (The divider above it
// belongs to the main view's stack.)
class BottomBar : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString status;
        bool normal = true;
        bool homeView = true;
        bool operator==(const State&) const = default;
    };

    explicit BottomBar(QWidget* parent = nullptr);
    void apply(const State& state);

    // "⌘ K  Aktionen": open the action sheet on its first entry.
    std::function<void()> onActions;

    LinesLabel* status() const { return status_; }
    PlainButton* actions() const { return actions_; }
    // The visible items right of the status, left to right, as texts.
    QStringList hints() const;

private:
    LinesLabel* status_ = nullptr;
    PlainButton* actions_ = nullptr;
    QList<QWidget*> plainHints_;
    LineLabel* escLabel_ = nullptr;
    QList<QWidget*> right_;
};
