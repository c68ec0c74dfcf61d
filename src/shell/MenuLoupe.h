#pragma once

#include <QImage>

// The magnifier of the status item: 19 x 19 points, drawn in its own colours (a
// dark shadow under a white glass) so it reads on light and dark bars alike.
// `scale` is the device pixel ratio of the picture.
QImage menuLoupe(double scale = 2);
