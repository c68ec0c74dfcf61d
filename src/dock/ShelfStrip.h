#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class ShelfController;

// The own dock on one screen. Until the strips are drawn, one keeps what the
// controller and the rest of the program ask of it, and draws nothing.
class ShelfStrip : public QObject {
    Q_OBJECT
public:
    QPointer<ShelfController> controller;
    QString screen; // the name of the screen it belongs to
    QPointer<QWidget> panel;
    QPointer<QLineEdit> field;
    // A tile drag that started on this strip is in progress.
    bool dragActive = false;

    virtual void exitSoon();
    // Builds the strip's slots and views anew from the controller's items.
    virtual void populate();
    // Gives each application tile the controller's item at its index and
    // refreshes its window-count badge, without building anything anew.
    virtual void updateTiles();
    // Takes the strip off the screen.
    virtual void destroy();
};
