#pragma once

#include <QWidget>

// The panel's capsule label: 11-point medium text in the primary colour at 84 %,
// padded 7 points left and right and 4 above and below, on `soft` in a capsule.
class Badge : public QWidget {
    Q_OBJECT
public:
    explicit Badge(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};
