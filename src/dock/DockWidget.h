#pragma once

#include "base/Clock.h"
#include "dock/WidgetSource.h"
#include "plugins/PluginInfo.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QGraphicsOpacityEffect;
class QGraphicsProxyWidget;
class QGraphicsView;
class ScriptCard;

// The one view every dock widget is drawn through: small in its container on
// the strip (the card, then the details and pin buttons that show on hover),
// large in its details popup (a header with icon, title, pin and close above
// the card). It picks the card by the source's identity.
class DockWidget : public QWidget {
    Q_OBJECT
public:
    enum class Card { media, clock, system, note, agents, script, info };
    // The card of a source; for a script card also the plug-in and its command.
    struct Choice {
        Card card = Card::info;
        std::optional<PluginInfo> plugin;
        QString command;
    };
    static Choice choose(const WidgetSource& source, const QList<PluginInfo>& installed);
    // The small card's scale for a row of height h: (h − 2) / 34, held to 0.5 … 1.
    static double smallScale(double height);

    DockWidget(WidgetSource source, bool large, WidgetVisibility* visibility, QWidget* parent = nullptr);

    const WidgetSource& source() const { return source_; }
    Card card() const { return choice_.card; }
    QWidget* content() const { return content_; }
    QAbstractButton* pinButton() const { return pin_; }
    QAbstractButton* detailsButton() const { return details_; }
    // The small form's row and the scale it is drawn at: a row lower than 36
    // points is laid out at h / k and drawn scaled by k.
    QWidget* row() const { return body_; }
    double scale() const { return scale_; }
    // The view that draws the row scaled; none while it is drawn as it is.
    QGraphicsView* scaledView() const { return scaler_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitRow();
    void build();
    void follow();
    QWidget* makeContent();
    void setHovering(bool hovering);
    // The small form's question card or notice bubble, in place of the card row.
    void showOverlay(bool visible, bool question);

    WidgetSource source_;
    bool large_;
    QPointer<WidgetVisibility> visibility_;
    Choice choice_;
    QWidget* body_ = nullptr;
    QWidget* content_ = nullptr;
    QAbstractButton* pin_ = nullptr;
    QAbstractButton* details_ = nullptr;
    QGraphicsOpacityEffect* buttonsFade_ = nullptr;
    std::optional<QString> shownQuestion_;
    QGraphicsView* scaler_ = nullptr;
    QGraphicsProxyWidget* proxy_ = nullptr;
    double scale_ = 1;
    QPointer<QWidget> overlay_;
};

// The pin of a widget, in both forms: "pin.fill" on a blue circle while the
// widget is kept open, else "pin"; it keeps the widget open or no longer.
QAbstractButton* widgetPin(const WidgetSource& source, bool large, QWidget* parent);

// The clock card: the time and the date, anew at the start of every minute;
// large, also "Timer in Delvane", which opens the time tracker at this widget.
class ClockCard : public QWidget {
    Q_OBJECT
public:
    ClockCard(const WidgetSource& source, bool large, QWidget* parent = nullptr);
    // The time and date lines for a moment.
    static QString timeText(const QDateTime& at);
    static QString dateText(const QDateTime& at);

private:
    void tick();

    WidgetSource source_;
    bool large_;
    QLabel* time_ = nullptr;
    QLabel* date_ = nullptr;
    TimerHandle minute_;
};

// A script plug-in's card: the text its widget command answers, refreshed every
// minute while the card is shown; small, 2 lines that toggle the details; large,
// 5 lines and "Plugin öffnen".
class ScriptCardView : public QWidget {
    Q_OBJECT
public:
    ScriptCardView(
        PluginInfo plugin, QString command, const WidgetSource& source, bool large, QWidget* parent = nullptr);
    ~ScriptCardView() override;
    ScriptCard& runner() { return *runner_; }
    QString shown() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showResult();

    WidgetSource source_;
    bool large_;
    ScriptCard* runner_ = nullptr;
    QWidget* text_ = nullptr;
    QLabel* label_ = nullptr;
};
