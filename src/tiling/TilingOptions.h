#pragma once

class Model;
class QWidget;

// The tiling settings view at the top of the "tiling" plug-in's page: the
// session of the model's tool hub, the model, and the settings of
// tiling/TilingPrefs.h, laid out from their declarations.
namespace TilingOptions {
QWidget* make(Model& m, QWidget* parent);
} // namespace TilingOptions
