#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>

class LineLabel;
class PlainButton;
class QHBoxLayout;
class QMenu;

// The trail in the top bar: a house button for the start page, a menu with the
// older remembered pages, the one or two newest remembered pages as buttons, and
// the title of the current page.
class Breadcrumbs : public QWidget {
    Q_OBJECT
public:
    struct Crumb {
        QUuid id;
        QString label;
        bool operator==(const Crumb&) const = default;
    };
    struct State {
        QList<Crumb> history;   // oldest first
        QString current;        // the current page's title
        bool wide = false;      // a special page, or the panel at the dock's input field
        bool operator==(const State&) const = default;
    };

    // How many remembered pages show as buttons, and the width of the whole trail.
    static int visibleCount(bool wide) { return wide ? 2 : 1; }
    static int widthLimit(bool wide) { return wide ? 385 : 220; }

    explicit Breadcrumbs(QWidget* parent = nullptr);

    void apply(const State& state);
    const State& state() const { return state_; }

    std::function<void()> onHome;
    std::function<void(const QUuid&)> onReturn;

    // The parts as built, for tests and accessibility: the house button, the
    // menu (null without one) with its entries, the crumb buttons, the title.
    PlainButton* home() const { return home_; }
    PlainButton* more() const { return more_; }
    QMenu* menu() const { return menu_; }
    QList<PlainButton*> crumbs() const { return crumbs_; }
    LineLabel* current() const { return current_; }
    // The trail read left to right: "house", ">", "…", crumb labels and the title.
    QStringList items() const;

private:
    void rebuild();

    State state_;
    bool built_ = false;
    QHBoxLayout* row_ = nullptr;
    PlainButton* home_ = nullptr;
    PlainButton* more_ = nullptr;
    QMenu* menu_ = nullptr;
    QList<PlainButton*> crumbs_;
    LineLabel* current_ = nullptr;
    QList<QWidget*> parts_;
};
