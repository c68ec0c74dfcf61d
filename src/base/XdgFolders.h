#pragma once

#include <QString>
#include <QStringList>

// The folders of the XDG Base Directory rules, read from the environment each
// time they are asked for. A variable that is unset or empty gives its default;
// relative paths in a variable are no paths and are passed over; every folder
// comes back cleaned ("/usr/share/" as "/usr/share"), each once.
namespace Xdg {

// $XDG_DATA_HOME, else home + "/.local/share".
QString dataHome();
// $XDG_DATA_DIRS in order, else "/usr/local/share", "/usr/share".
QStringList dataDirs();
// The data folders in the order they count: dataHome(), then dataDirs(); with
// `sub`, that folder inside each ("applications", "icons").
QStringList dataFolders(const QString& sub = {});

// $XDG_CONFIG_HOME, else home + "/.config".
QString configHome();
// $XDG_CONFIG_DIRS in order, else "/etc/xdg".
QStringList configDirs();
// configHome(), then configDirs().
QStringList configFolders();

// The user's documents folder: XDG_DOCUMENTS_DIR of configHome() + "/user-dirs.dirs"
// ("$HOME/…" or an absolute path), else home + "/Documents".
QString documentsFolder();
// The user's downloads folder: XDG_DOWNLOAD_DIR of the same file, else home + "/Downloads".
QString downloadsFolder();

} // namespace Xdg
