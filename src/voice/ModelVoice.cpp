// The dictation page of the panel model, empty until dictation lands.
#include "panel/Model.h"

QList<Row> Model::voiceRows() { return {}; }
