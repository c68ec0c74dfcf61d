#pragma once

#include "agents/QuarnQuestions.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

#include <QLineEdit>
#include <QWidget>
class Card;
class DockLease;
class ShelfController;

// One dock strip per screen while the own dock is on.
class ShelfStrip : public QObject {
    Q_OBJECT
public:
    QString screen; // the name of the screen it belongs to
    QPointer<QWidget> panel;
    QPointer<QLineEdit> field;
    virtual void exitSoon();
    virtual void populate();
};

// The own dock. Main thread.
class ShelfController : public QuarnDock {
    Q_OBJECT
public:
    ShelfController();
    ~ShelfController() override;

    bool active = false;
    QList<ShelfStrip*> strips;
    QPointer<ShelfStrip> inputStrip;
    QPointer<ShelfStrip> widgetStrip;
    std::optional<QString> widgetKey;
    std::unique_ptr<QuarnQuestions> questions;
    // The lease on the system Dock while the own dock is on; given back at quit.
    std::unique_ptr<DockLease> lease;

    virtual bool resume();
    virtual void stop();
    // Follows the "dock" plug-in: leaves the own dock when the plug-in is off.
    virtual void syncPlugin();
    // Mirrors the launcher's query into the dock's search field.
    virtual void updateQuery();
    virtual void endSearch();
    bool usesField() const;
    QWidget* anchor() const;
    void position(QWidget* panel, ShelfStrip* strip);
    virtual void closeStack();
    void updateQuestionLayout() override;
    // The Quarn client's view of the dock.
    bool dockOn() const override { return active; }
    void updateToolBadges() override;
    QuarnQuestions& quarnQuestions() override { return *questions; }
    // Offered every new toast card; shows a notice at a tile for cards with a Slack
    // room or a job id (the sim only remembers such a card).
    virtual void showNotice(Card* card, const std::optional<QString>& sender, const QImage& photo);
    QPointer<Card> noticeCard;
    // Ends the notice on the dock (with no id: whatever notice shows).
    virtual void endNotice(std::optional<QUuid> ifID, bool immediate);

    // The text updateQuery last wrote into the field (the sim's field).
    QString fieldText;

Q_SIGNALS:
    void changed();
};
