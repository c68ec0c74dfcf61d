#pragma once

#include <QObject>

class Model;

// The fan boost of one laptop model.
class FanSession : public QObject {
    Q_OBJECT
public:
    FanSession();
    // Reads the fan tool's status in the background and publishes it.
    void refresh(Model& model);
    void stop();
    bool boosting = false;

Q_SIGNALS:
    void changed();
};

// The keyboard lock for cleaning.
class KeyboardCleaner : public QObject {
    Q_OBJECT
public:
    KeyboardCleaner();
    void stop();
    bool active = false;

Q_SIGNALS:
    void changed();
};
