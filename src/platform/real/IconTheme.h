#pragma once

#include <QImage>
#include <QString>

// Icons by name, found the way the freedesktop icon theme rules say: in the user's
// theme (the desktop's setting), then in the themes it inherits, then in "hicolor",
// then loose in the pixmaps folders. The icon folders are $XDG_DATA_HOME/icons,
// ~/.icons and $XDG_DATA_DIRS/icons; a theme's folders and their sizes come from
// its index.theme. Any thread.
namespace IconTheme {

// The file of the icon that fits `size` pixels best; empty when no theme has it.
// An absolute path is taken as it is; a name with a picture's extension is looked
// up without it, as the desktops do.
QString find(const QString& name, int size);

// The theme the user chose in the desktop's settings (GTK's settings.ini, KDE's
// kdeglobals), else the one Qt's platform theme names; empty when none is set.
QString userTheme();

// A plain application icon of that size, drawn: what an application without any
// icon of its own, with no generic one in any theme either, shows.
QImage drawnApplicationIcon(int size);

} // namespace IconTheme
