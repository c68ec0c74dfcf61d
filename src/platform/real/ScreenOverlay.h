#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

// A window over the whole desktop that shows the screen as it was when it opened
// (so what the user picks from is exactly what is taken) and takes the pointer
// and the keyboard until the user chose or pressed Escape. It goes away by itself
// after its one answer.
class ScreenOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Area, Pixel };

    // `screen`: the grab of the desktop, in device pixels, covering `desktop`
    // (global coordinates of the windowing system).
    ScreenOverlay(Mode mode, QImage screen, const QRect& desktop);
    ~ScreenOverlay() override;

    // Area mode: the selected part of the grab, a null image when cancelled.
    std::function<void(QImage)> areaChosen;
    // Pixel mode: the pixel's colour, none when cancelled.
    std::function<void(std::optional<QColor>)> colorChosen;

    void open();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void takeInput(int attempt);
    // The grab's pixels under a point or rectangle of the widget.
    QPoint pixelAt(const QPoint& point) const;
    QRect pixelsOf(const QRect& rect) const;
    void finish(std::optional<QRect> area, std::optional<QPoint> pixel);
    void answer(std::optional<QRect> area, std::optional<QPoint> pixel);

    Mode mode_;
    QImage screen_;
    std::optional<QPoint> anchor_;
    QRect selection_;
    bool finished_ = false;
};
