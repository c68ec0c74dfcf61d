#pragma once

#include <QObject>

class Model;

// The fan boost of one laptop model.
class FanSession : public QObject {
    Q_OBJECT
public:
    FanSession();
    // Reads the fan tool's status in the background and publishes it.
    virtual void refresh(Model& model);
    virtual void stop();
    bool boosting = false;

Q_SIGNALS:
    void changed();
};

// The keyboard lock for cleaning.
class KeyboardCleaner : public QObject {
    Q_OBJECT
public:
    KeyboardCleaner();
    virtual void stop();
    bool active = false;

Q_SIGNALS:
    void changed();
};
