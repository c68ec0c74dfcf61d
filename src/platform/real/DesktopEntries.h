#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

// The installed applications' XDG desktop entries ($XDG_DATA_HOME and
// $XDG_DATA_DIRS, "applications" folders), read once, and the desktop's choice of
// application for each file type (the mimeapps.list files).
class DesktopEntries {
public:
    struct Entry {
        QString id; // "org.gnome.Calculator.desktop"
        QString path;
        QString name; // Name[de], else Name
        QString exec;
        QString icon;
        QString wmClass; // StartupWMClass
        QString workingDirectory; // Path
        QStringList mimeTypes; // MimeType
        QStringList categories; // Categories
        bool terminal = false; // runs in a terminal window
        bool hidden = false; // NoDisplay or Hidden
        bool singleMainWindow = false; // SingleMainWindow: no second main window, no second instance
        // The actions the Actions key names that have a [Desktop Action …] group
        // with an Exec line, in the Actions key's order, and those Exec lines.
        QStringList actions;
        QMap<QString, QString> actionExec;
    };

    static std::optional<Entry> parse(const QString& path, const QString& id = {});
    // The Exec line as argument vectors, one per start of the program: quoting
    // removed and field codes replaced as the desktop entry rules say. %f and %u take
    // one file each, so several files start the program once per file; %F and %U
    // take all of them; %c is the name, %k the entry's path, %i "--icon" and the
    // icon, %% a percent sign; the deprecated %d %D %n %N %v %m are dropped. Empty
    // when the line is not valid (an unknown field code, an open quote, no program).
    // No shell is ever involved: every file is one argument, whatever it contains.
    static QList<QStringList> commands(const Entry& entry, const QStringList& arguments);
    // The first of commands(), or empty.
    static QStringList command(const Entry& entry, const QStringList& arguments);

    const std::vector<Entry>& entries();
    std::optional<Entry> byId(const QString& id);
    std::optional<Entry> byPath(const QString& path);
    // The entry of a running program: StartupWMClass, then the entry id, then the
    // Exec program's name against the window class and the process's name.
    std::optional<Entry> match(const QString& wmClass, const QString& instance, const QString& processName);
    // The application that opens files of the first of these types that has one (a
    // type, then its parent types): the user's and the system's default, else an
    // added association, else an installed entry that names the type, never a
    // removed association.
    std::optional<Entry> handlerFor(const QStringList& mimeTypes);
    // The desktop's terminal: the first installed entry that an
    // xdg-terminals.list names (the user's configuration first, the current
    // desktop's list before the common one), else the default application of
    // "x-scheme-handler/terminal" (mimeapps.list), else the first shown entry
    // of the category TerminalEmulator.
    std::optional<Entry> terminal();

private:
    void load();
    std::optional<Entry> loadedById(const QString& id) const;

    // Built with the entries: the first entry (its index) for each key, keys
    // case-folded. By id; by WM_CLASS; by the id without ".desktop" and by its
    // last dotted part; by the program its Exec line starts.
    void index();

    std::mutex mutex_;
    bool loaded_ = false;
    std::vector<Entry> entries_;
    QHash<QString, size_t> byId_, byClass_, byBase_, byLastPart_, byProgram_;
};
