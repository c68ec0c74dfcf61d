#pragma once

class Model;
class PreviewAccess;
class ShelfController;
class QWidget;

// The settings page of the own dock: its mode and look, the strips' size,
// magnification and behaviour, widgets and notices, and the two optional
// permissions. Every control writes its key at once and drives the dock
// controller for what must take effect immediately. The "Dock" settings tab and
// the "dock" plug-in's settings page build it alike. Main thread only.
namespace ShelfOptions {

// `shelf` may be none (the controls then only write their keys).
QWidget* make(Model& model, ShelfController* shelf, PreviewAccess& capture, QWidget* parent);

} // namespace ShelfOptions
