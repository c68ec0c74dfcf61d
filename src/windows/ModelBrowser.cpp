// The browser-tab page of the panel model, empty until tab search lands.
#include "panel/Model.h"

QList<Row> Model::browserPluginRows() { return {}; }
