#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <compare>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The installed applications' XDG desktop entries ($XDG_DATA_HOME and
// $XDG_DATA_DIRS, "applications" folders), read once, and the desktop's choice of
// application for each file type (the mimeapps.list files).
class DesktopEntries {
public:
    DesktopEntries() = default;
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries&) = delete;
    DesktopEntries& operator=(const DesktopEntries&) = delete;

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

    // Starts reading the entries on a thread of their own, so that the first
    // question on the main thread finds them read (or waits only for the rest).
    void preload();
    // How many entries were read.
    std::size_t count();
    // Every entry, made from what is kept (a copy: for the few that need all).
    std::vector<Entry> entries();
    std::optional<Entry> byId(const QString& id);
    std::optional<Entry> byPath(const QString& path);
    // The entry of a running program's window: the one whose StartupWMClass is the
    // window's class (or instance), else the one whose desktop id is, else the one
    // whose Exec line starts the process's program file (`executable`, its path)
    // and, where that program is handed a script file first, that script among the
    // process's `arguments`. Never an entry whose names merely look alike.
    std::optional<Entry> match(
        const QString& wmClass, const QString& instance, const QString& executable, const QStringList& arguments = {});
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
    // The texts of an entry as kept, in this order.
    enum Field { Id, Path, Name, Exec, Icon, WmClass, WorkingDirectory, MimeTypes, Categories, Actions, Fields };
    // What an index finds an entry by.
    enum class Key { Id, Path, Class, Base };
    // One key of an index: its hash and the entry; sorted by hash, then entry.
    struct Slot {
        std::uint32_t hash;
        std::uint32_t entry;
        auto operator<=>(const Slot&) const = default;
    };

    void load();
    void keep(const Entry& entry);
    void index();
    void indexPrograms();
    Entry entryAt(std::size_t i) const;
    // One text of a kept entry, as UTF-8 (a list's items joined by ";").
    QByteArrayView field(std::size_t i, Field which) const;
    QString text(std::size_t i, Field which) const { return QString::fromUtf8(field(i, which)); }
    bool listHas(std::size_t i, Field which, QByteArrayView item) const;
    bool hidden(std::size_t i) const;
    QString keyOf(std::size_t i, Key key) const;
    const std::vector<Slot>& indexOf(Key key) const;
    // The first entry under that key (folded where the index folds), or none.
    std::optional<std::size_t> find(Key key, const QString& text) const;
    std::optional<Entry> loadedById(const QString& id) const;
    // The first entry of each of the two keys in the index, or none.
    std::optional<Entry> first(Key key, const QString& a, const QString& b) const;

    std::mutex mutex_;
    bool loaded_ = false;
    // Ten thousand entries are kept in one block: per entry its flags and its
    // texts, each after its length, from starts_[i] on.
    QByteArray texts_;
    std::vector<std::uint32_t> starts_;
    std::vector<Slot> byId_, byPath_;
    std::vector<Slot> byClass_; // StartupWMClass, case-folded
    std::vector<Slot> byBase_; // desktop id without ".desktop", case-folded
    // Program file -> the entries that start it, in their order; built when a
    // window first has to be matched by its program.
    std::optional<QHash<QString, std::vector<std::uint32_t>>> byProgram_;
    std::thread preload_;
    std::atomic<bool> stopping_ { false };
};
