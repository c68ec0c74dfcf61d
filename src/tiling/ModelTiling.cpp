// The tiling page of the panel model, empty until the tiling manager lands.
#include "panel/Model.h"

QList<Row> Model::tilingRows(const PluginInfo&) { return {}; }
