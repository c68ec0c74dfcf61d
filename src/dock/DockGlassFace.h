#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <array>

// The dock's glass plate: a translucent rounded fill, a faint veil gradient
// across it and a thin bright rim. Outer plates are the strip's islands, side
// folders and outlines; inner ones the tool tiles; readable plates (the search
// field, expanded widgets) get a dark, nearly opaque fill for their text.
class DockGlassFace : public QWidget {
    Q_OBJECT
public:
    // What the plate's colours follow.
    struct Appearance {
        bool dark = false;
        bool contrast = false; // the user asked for more contrast
        bool transparency = false; // the user asked for less transparency
    };
    struct Colors {
        double fillWhite = 0;
        double fillAlpha = 0;
        std::array<double, 4> veil {}; // white alphas from the top towards the bottom
        std::array<double, 5> rim {};
        bool operator==(const Colors&) const = default;
    };
    static Colors colors(const Appearance& appearance, bool outer, bool readable);
    // The appearance of a widget: dark when its window colour is dark; more
    // contrast under a high-contrast desktop theme. The desktop has no setting
    // for less transparency.
    static Appearance appearanceOf(const QWidget* widget);

    DockGlassFace(const QRectF& frame, double radius, bool outer, bool readable, QWidget* parent = nullptr);

    double radius() const { return radius_; }
    bool outer() const { return outer_; }
    bool readable() const { return readable_; }
    // The rim's width: 0.9 points outside, 0.8 inside.
    double rimWidth() const { return outer_ ? 0.9 : 0.8; }
    const Colors& current() const { return colors_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateColors();

    double radius_;
    bool outer_;
    bool readable_;
    Colors colors_;
};
