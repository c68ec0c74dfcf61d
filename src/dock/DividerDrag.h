#pragma once

#include <optional>

// Resizing the dock by dragging its divider: the size follows the pointer's
// vertical movement in whole points from 32 to 96; upward enlarges the dock.
class DividerDrag {
public:
    static constexpr double smallest = 32;
    static constexpr double largest = 96;

    // The tile size at the press, and the pointer's screen y then (Qt's, growing
    // downward).
    DividerDrag(double base, double startY);
    // The size for the pointer at a screen y, when it differs from the last one
    // (so the strips are built anew only at each new whole size); none otherwise.
    std::optional<double> move(double y);
    // The size to store at release: the last size reached, none after a click
    // without movement.
    std::optional<double> finish() const { return live; }

private:
    double base;
    double startY;
    std::optional<double> live;
};
