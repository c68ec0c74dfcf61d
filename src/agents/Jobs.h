#pragma once

#include <QString>

// Whether a job's output names a picture the program may open by itself: an
// existing regular image file whose resolved path lies inside the pictures folder
// of Delvane. The output comes from a script, so ".." or a link must not lead the
// open anywhere else.
bool openableImage(const QString& path);
