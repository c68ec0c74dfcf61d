#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

class PlainButton;
class QLabel;
class VoiceController;

// The dictation capsule's content: discard, the 15 level bars, the status line
// and accept, and under them the live transcript. Follows its controller.
class VoiceCapsule : public QWidget {
    Q_OBJECT
public:
    explicit VoiceCapsule(VoiceController& voice, QWidget* parent = nullptr);

    PlainButton* discardButton() const { return discard_; }
    PlainButton* acceptButton() const { return accept_; }
    QString transcript() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    VoiceController& voice_;
    PlainButton* discard_ = nullptr;
    PlainButton* accept_ = nullptr;
    QWidget* bars_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* transcript_ = nullptr;
};

// The small waveform that stands in for a dock strip's search glyph while a
// dictation without capsule records: five bars over a halo, the newest amplitude
// in the middle, spreading outwards. It takes no mouse events.
class DockVoiceWave : public QWidget {
    Q_OBJECT
public:
    explicit DockVoiceWave(const QRectF& frame, QWidget* parent = nullptr);

    // One level sample (0 to 1).
    void pulse(double level);

    double amplitude = 0;
    double previous = 0;
    // The geometry of the last pulse, in the view's coordinates.
    QList<QRectF> bars;
    QRectF halo;
    double haloOpacity = 0.2;
    // Motion is reduced: every pulse targets 0.55.
    bool reduceMotion = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};
