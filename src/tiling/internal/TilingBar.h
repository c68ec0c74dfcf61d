#pragma once

#include "tiling/TilingDesktop.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class TilingSession;

// The workspace bar of one display: the ten workspaces (the current one marked, a
// dot where windows are), the tabs of a tabbed column, the three layouts and the
// overview button. It keeps no state of its own: every layout pass builds a new one
// from the session, and each control turns into a command of the session.
class TilingBar : public QWidget {
    Q_OBJECT
public:
    TilingBar(const TilingDesktop& layout, TilingSession& owner, int screen, const QList<qint64>& tabs,
        QWidget* parent = nullptr);

    // The layout buttons, in the order they are shown: label, symbol, command.
    struct LayoutButton {
        TilingDesktop::Layout layout;
        const char* label;
        const char* symbol;
        const char* command;
    };
    static const QList<LayoutButton>& layoutButtons();

    // The controls, for the views that host the bar and their tests: the ten
    // workspace buttons, the tab buttons shown, the layout buttons, the overview.
    QList<QAbstractButton*> workspaceButtons() const { return workspaces_; }
    QList<QAbstractButton*> tabButtons() const { return tabs_; }
    QList<QAbstractButton*> layoutButtonsShown() const { return layouts_; }
    QAbstractButton* overviewButton() const { return overview_; }
    // The capsule that holds the controls, centred in the bar.
    QWidget* capsule() const { return capsule_; }

    // The label of workspace index i: "1" … "9", "0" for the tenth.
    static QString workspaceLabel(int index) { return index == 9 ? QStringLiteral("0") : QString::number(index + 1); }
    // New numbers of windows per workspace, where the dots stay as they are: the
    // buttons' descriptions change and nothing is drawn again. False (and nothing
    // changed) when a dot would come or go.
    bool showCounts(const QList<int>& counts);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static void describe(QAbstractButton* button, int index, int count);
    void addWorkspaces();
    void addTabs(const QList<qint64>& tabs);
    void addLayouts();
    void addOverview();
    void perform(const QString& command);

    TilingDesktop layout_;
    TilingSession& owner_;
    int screen_;
    QWidget* capsule_;
    QList<QAbstractButton*> workspaces_;
    QList<QAbstractButton*> tabs_;
    QList<QAbstractButton*> layouts_;
    QAbstractButton* overview_ = nullptr;
};

// What a bar panel shows: it holds one bar at a time and swaps it at every pass.
// A click on a bar button acts on the first click, also while another application
// is active: the panel never takes the activation, so nothing swallows the click.
class WorkspaceHost : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceHost(QWidget* parent = nullptr);
    // The new bar replaces the one before (which goes).
    void setRootView(TilingBar* bar);
    TilingBar* rootView() const { return bar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TilingBar* bar_ = nullptr;
};
