#pragma once

#include "base/Clock.h"
#include "dock/DockNotice.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

// The bubble of a dock notice in its tile's open widget slot: up to three
// one-line texts (sender or kind, the kind under a sender, the message) and three
// dots that step along while it shows (with extra motion). A click anywhere on it
// runs the notice's open action. One bubble per notice: a new notice gets a new
// bubble. Main thread.
class DockNoticeView : public QWidget {
    Q_OBJECT
public:
    // One line of the text column: its text, size in points, weight, and whether
    // it is drawn in the secondary shade.
    struct Line {
        QString text;
        double size = 0;
        QFont::Weight weight = QFont::Normal;
        bool secondary = false;
    };

    // `height`: the height the bubble has, in points; its text sizes follow from it.
    DockNoticeView(DockNotice notice, double height, QWidget* parent = nullptr);

    // The base text size: floor(height × 0.22), held to 10 … 14.
    static double textSize(double height);
    // The column's lines for a notice at a height, top to bottom.
    static QList<Line> lines(const DockNotice& notice, double height);
    // The column's spacing: 2 points from a height of 48, else none.
    static double spacing(double height);

    const DockNotice& notice() const { return notice_; }
    // The lit dot: 0, 1 or 2.
    int phase() const { return phase_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void stepPhase();

    DockNotice notice_;
    double height_;
    int phase_ = 0;
    TimerHandle step_;
};

// The sender's portrait laid over a notice's tile: the photo, else the sender's
// initials on an indigo-to-blue disc, clipped to a circle 4 points inside its
// bounds. Clicks go through to the tile below.
class PortraitGlyph : public QWidget {
    Q_OBJECT
public:
    PortraitGlyph(QString name, QImage image, QWidget* parent = nullptr);

    // The upper-case first letters of the name's first two words (split at
    // spaces, empty pieces left out); empty for an empty name.
    static QString initials(const QString& name);

    const QString& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QImage image_;
};
