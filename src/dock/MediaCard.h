#pragma once

#include "base/Clock.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class MusicState;
class PlainButton;
class QLabel;
class QSlider;
class QStackedLayout;

// "1:15" for 75 s: whole minutes without an hour part, then seconds; the seconds
// are held to 0 … 864,000 first.
QString stamp(double seconds);

// The now-playing card of a music player, small (inline in the strip) or large
// (the details popup): the track with its cover, the play controls and, large,
// the position and the player's volume. It reads the player's state and calls
// its operations; while shown it keeps the player refreshed and watched.
class MediaCard : public QWidget {
    Q_OBJECT

public:
    struct Source {
        QString title; // shown small while no track plays
        QPixmap icon; // under the cover
        bool demo = false;
    };

    MediaCard(MusicState& player, bool large, Source source, QWidget* parent = nullptr);
    ~MediaCard() override;

    // The refresh interval while shown.
    double interval() const { return large_ ? 15 : 45; }
    const QString& device() const { return device_; }

Q_SIGNALS:
    // The card's main area was pressed (small: toggle the details; "Player öffnen": launch).
    void detailsWanted();
    void launchWanted();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void showState();
    void tick();
    void send(const QString& action, double value = 0);

    QPointer<MusicState> player_;
    bool large_;
    Source source_;
    QString device_;
    std::optional<double> seeking_;
    std::optional<double> level_;
    bool watching_ = false;
    TimerHandle refresh_, clock_;

    QStackedLayout* stack_ = nullptr;
    PlainButton* message_ = nullptr;
    QWidget* art_ = nullptr;
    PlainButton* titleButton_ = nullptr;
    QLabel *title_ = nullptr, *artist_ = nullptr, *album_ = nullptr;
    QSlider *position_ = nullptr, *volume_ = nullptr;
    QLabel *left_ = nullptr, *right_ = nullptr, *deviceLine_ = nullptr;
    PlainButton *shuffle_ = nullptr, *play_ = nullptr, *repeat_ = nullptr;
};
