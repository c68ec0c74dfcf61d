#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

// The installed applications' XDG desktop entries ($XDG_DATA_HOME and
// $XDG_DATA_DIRS, "applications" folders), read once.
class DesktopEntries {
public:
    struct Entry {
        QString id; // "org.gnome.Calculator.desktop"
        QString path;
        QString name; // Name[de], else Name
        QString exec;
        QString icon;
        QString wmClass; // StartupWMClass
        bool hidden = false; // NoDisplay or Hidden
    };

    static std::optional<Entry> parse(const QString& path, const QString& id = {});
    // The Exec line as an argument vector: quoting removed, field codes replaced
    // (%f/%u by the first argument, %F/%U by all, %c by the name, %k by the path,
    // %i by "--icon" and the icon), the rest dropped. No shell is ever involved.
    static QStringList command(const Entry& entry, const QStringList& arguments);

    const std::vector<Entry>& entries();
    std::optional<Entry> byId(const QString& id);
    std::optional<Entry> byPath(const QString& path);
    // The entry of a running program: StartupWMClass, then the entry id, then the
    // Exec program's name against the window class and the process's name.
    std::optional<Entry> match(const QString& wmClass, const QString& instance, const QString& processName);

private:
    void load();

    std::mutex mutex_;
    bool loaded_ = false;
    std::vector<Entry> entries_;
};
