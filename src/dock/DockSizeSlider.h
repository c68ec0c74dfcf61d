#pragma once

#include <QSlider>

#include <functional>

// The slider of the dock's size (32 … 96 points) or of the hover magnification
// (100 … 180 percent). Its knob moves smoothly; it stores whole numbers only,
// each once, and follows the stored value when that changes elsewhere.
class DockSizeSlider : public QSlider {
    Q_OBJECT
public:
    // The knob's positions per whole number.
    static constexpr int resolution = 100;

    DockSizeSlider(
        bool zoom, std::function<double()> read, std::function<void(double)> write, QWidget* parent = nullptr);

    double minimumValue() const { return zoom ? 100 : 32; }
    double maximumValue() const { return zoom ? 180 : 96; }
    // The knob's position in the setting's units.
    double position() const { return double(value()) / resolution; }
    // Moves the knob to the stored value when it shows another whole number.
    void follow();

private:
    void changed();

    bool zoom;
    std::function<double()> read;
    std::function<void(double)> write;
};
