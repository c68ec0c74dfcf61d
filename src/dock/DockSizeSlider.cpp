/*
 * Ties a slider to a setting held elsewhere, through the read and write functions it is given. A
 * moved knob runs changed(), which writes the rounded value if it differs from the stored one;
 * follow() goes the other way with signals blocked.
 */
#include "dock/DockSizeSlider.h"

#include <cmath>

DockSizeSlider::DockSizeSlider(
    bool zoom, std::function<double()> read, std::function<void(double)> write, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , zoom(zoom)
    , read(std::move(read))
    , write(std::move(write))
{
    setRange(int(minimumValue()) * resolution, int(maximumValue()) * resolution);
    setSingleStep(resolution);
    setPageStep(4 * resolution);
    setTracking(true);
    setObjectName(zoom ? QStringLiteral("DockZoom") : QStringLiteral("DockSize"));
    setAccessibleName(zoom ? QStringLiteral("Vergrößerung beim Überfahren") : QStringLiteral("Dock-Größe"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizePolicy(policy);
    // The parameter was moved from, hence the member. It is set before connecting, so opening
    // writes nothing.
    setValue(int(std::lround(this->read() * resolution)));
    connect(this, &QSlider::valueChanged, this, &DockSizeSlider::changed);
}

void DockSizeSlider::follow()
{
    const double stored = read();
    // A knob at 63.7 stays put while 64 is stored.
    if (std::round(position()) != stored) {
        const QSignalBlocker quiet(this);
        setValue(int(std::lround(stored * resolution)));
    }
}

void DockSizeSlider::changed()
{
    const double whole = std::round(position());
    if (read() != whole)
        write(whole);
}
