#pragma once

#include <optional>

// Whether the desktop asks programs to keep motion to a minimum: GNOME's and
// GTK's "enable-animations" switched off. False where the desktop says nothing.
// Main thread.
bool reduceMotion();
// Answers `reduce` instead of the desktop until called with none (tests).
void overrideReduceMotion(std::optional<bool> reduce);
