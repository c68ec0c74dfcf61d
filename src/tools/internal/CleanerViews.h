#pragma once

#include "panel/views/PanelPlate.h"

#include <QWidget>

#include <functional>

class KeyboardCleaner;
class LineLabel;
class PlainButton;
class SymbolView;

// The countdown card: a header, the dial with the time, a title, a hint and the
// stop button, on the panel's glass in a rounded shape of radius 30. A passive
// view: the fields, then apply().
class CleanerDial : public QWidget {
    Q_OBJECT
public:
    explicit CleanerDial(QWidget* parent = nullptr);

    int seconds = 0;
    int duration = 0;
    bool preparing = false;
    std::function<void()> stop;

    void apply();

    // What the dial shows: the ring's share (0…1), the time text, the texts.
    double progress() const;
    QString timeText() const;
    QString title() const;
    QString hint() const;
    QString buttonText() const;
    QString centreSymbol() const;
    PlainButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class Ring;
    PanelPlate plate_; // for this size and scale
    Ring* ring_;
    SymbolView* centre_;
    LineLabel* time_;
    LineLabel* title_;
    LineLabel* hint_;
    PlainButton* button_;
};

// The dial of one cleaner, following it.
class CleanerCountdown : public QWidget {
    Q_OBJECT
public:
    explicit CleanerCountdown(KeyboardCleaner& session, QWidget* parent = nullptr);
    CleanerDial* dial() const { return dial_; }

private:
    void follow();

    KeyboardCleaner& session_;
    CleanerDial* dial_;
};

// The countdown panel's content: a click acts at once, though the application is
// not active and the keyboard is locked.
class CleanerHost : public QWidget {
    Q_OBJECT
public:
    explicit CleanerHost(KeyboardCleaner& session, QWidget* parent = nullptr);
    CleanerCountdown* countdown() const { return countdown_; }

private:
    CleanerCountdown* countdown_;
};
