#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class Breadcrumbs;
class LineLabel;
class PlainButton;
class SymbolView;

// The capsule across the top of the panel: back control (or the search symbol),
// breadcrumbs, search area, activity mark and the icon buttons. Its empty
// background is the handle that moves the panel window.
class TopBar : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString route;
        QString query;
        bool normal = true;
        bool dockInput = false;
        bool busy = false; // loading or scanning
        bool pinned = false;
        bool shelfActive = false; // the own dock is on
        bool jobsRunning = false;
        bool chatButton = true; // the page offers the chat button
        bool slackShown = false; // unread Slack conversations, on another page than the inbox
        int slackUnread = 0;
        bool operator==(const State&) const = default;
    };

    // `search` is the panel's search field, shown in the search area on plain pages.
    TopBar(Breadcrumbs* breadcrumbs, QWidget* search, QWidget* parent = nullptr);
    void apply(const State& state);

    // The seed of a chat opened from the bar: the query on the start page unless
    // it is a slash command, else nothing.
    static QString chatSeed(const QString& route, const QString& query);
    static QString pinToolTip(bool shelfActive, bool pinned);

    std::function<void()> onBack;
    std::function<void()> onPin;
    std::function<void(const QString& seed)> onChat;
    std::function<void()> onSlack;
    std::function<void()> onJobs;
    std::function<void()> onSettings;

    // The visible items left to right, by object name ("search-symbol", "back",
    // "breadcrumbs", "search", "title", "activity", "dock", "chat", "slack",
    // "jobs", "settings").
    QStringList items() const;
    // Puts the bar's controls into the keyboard's focus order as they stand from
    // left to right (the trail's buttons are made after the others).
    void orderFocus();
    PlainButton* button(const QString& name) const;
    LineLabel* title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    State state_;
    QWidget* capsule_ = nullptr;
    SymbolView* searchSymbol_ = nullptr;
    PlainButton* back_ = nullptr;
    Breadcrumbs* breadcrumbs_ = nullptr;
    QWidget* search_ = nullptr;
    LineLabel* title_ = nullptr;
    QWidget* spacer_ = nullptr;
    QWidget* activity_ = nullptr;
    PlainButton* dock_ = nullptr;
    PlainButton* chat_ = nullptr;
    PlainButton* slack_ = nullptr;
    PlainButton* jobs_ = nullptr;
    PlainButton* settings_ = nullptr;
    QList<QWidget*> order_;
};
