#pragma once

#include "plugins/PluginInfo.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <memory>
#include <optional>

class Defaults;
class QRegularExpression;

// A launcher action: command key (route), SF Symbol name, title, subtitle.
using CommandRow = std::array<QString, 4>;

// The plug-in registry: which plug-ins exist and which are switched on.
class Plugins {
public:
    // A registry on `folder` (default: the user's plug-in folder) with `store`
    // (default: the standard settings store).
    explicit Plugins(std::optional<QString> folder = std::nullopt, std::shared_ptr<Defaults> store = nullptr);
    ~Plugins();
    Plugins(const Plugins&) = delete;
    Plugins& operator=(const Plugins&) = delete;

    // A throw-away registry for the self-check modes: folder and settings suite
    // are named "local.delvane.handlers." + a new UUID (the folder inside the
    // system's temporary folder, the suite's file inside that folder); both are
    // removed again when it is destroyed.
    static std::unique_ptr<Plugins> scratch();
    // Whether the command line asks for the throw-away registry ("--unit-test",
    // or "--tiling-ui" together with "--preview").
    static bool wantsScratch(const QStringList& arguments);

    QString folder;

    // Where the integrity table and the catalogue are read from; empty means the
    // application's resources ("Modules.plist", "Catalog"). Tests point them elsewhere.
    QString modulesTable;
    QString catalogFolder;

    Defaults& store() const;

    void reload();
    void toggle(const QString& id, bool on);

    // Whether a plug-in is active (installed, valid and switched on); any thread.
    bool enabled(const QString& id) const;
    // The ids of the active plug-ins, read at one moment; any thread.
    QSet<QString> activeIDs() const;
    // The module bytes of an active first-party plug-in; any thread.
    std::optional<QByteArray> module(const QString& id) const;

    // The tables of the last activation; main thread only. The pointer of
    // commandFor stays valid until the next activation.
    const PluginInfo* commandFor(const QString& route) const;
    std::optional<QUrl> link(const QString& route) const;
    const QList<CommandRow>& actions() const { return actions_; }
    const QList<PluginInfo>& installed() const { return installed_; }
    const QStringList& issues() const { return issues_; }
    // Changes with every activation (and with the tables set by a test), and is
    // never the same for two registries: what is built from the tables above is
    // built again when it changes. Main thread only.
    quint64 revision() const { return revision_; }

    // Tests set the tables as a reload would leave them.
    struct Tables {
        QHash<QString, PluginInfo> active;
        QHash<QString, PluginInfo> commands;
        QHash<QString, QUrl> links;
        QList<CommandRow> actions;
        QList<PluginInfo> installed;
        QStringList issues;
    };
    Tables tablesForTesting() const;
    void setTablesForTesting(Tables tables);

    // The steps of reload, public so the benchmark can time them apart.
    struct Entry {
        QString name;
        QString path;
    };
    struct Scan {
        QList<Entry> entries; // sorted by name
        std::optional<QString> failure; // the folder could not be made or listed
    };
    Scan scan() const;
    void validate(const Scan& scan, const QHash<QString, QString>& table);
    void activate(const QSet<QString>& disabled);
    QSet<QString> disabled() const;
    // The integrity table (plug-in id -> digest); empty when missing or malformed.
    QHash<QString, QString> integrity() const;
    static QHash<QString, QString> parseTable(const QByteArray& plist);

    // Validates one folder entry. Answers nothing for an entry that is skipped
    // without an issue; throws Failure with the rejection's message.
    struct Check {
        const QRegularExpression& pattern;
        const QHash<QString, QString>& table;
        const QSet<QString>& seen;
    };
    static std::optional<PluginInfo> check(const Entry& entry, const Check& context);

    // The catalogue shipped with the application.
    std::optional<QString> catalogURL() const;
    QList<PluginInfo> available() const;
    void install(const PluginInfo& entry) const;

    // The 16 built-in feature ids, and the three first-party plug-ins.
    static const QStringList& native();
    static const QStringList& firstParty();
    // First-party plug-in id -> the panel routes it provides (each feature claims
    // its routes when it registers its pages), and -> the bridge methods its module
    // serves.
    static const QHash<QString, QStringList>& routes();
    static void provideRoute(const QString& plugin, const QString& route);
    static const QHash<QString, QStringList>& methods();
    // The routes of the panel's built-in command table (the table registers each
    // of its routes); a plug-in command of that name is registered under "id:command".
    static const QStringList& reserved();
    static void reserve(const QString& route);
    // The first-party plug-in that provides a route, or serves a bridge method.
    static std::optional<QString> provider(const QString& route);
    static std::optional<QString> methodProvider(const QString& method);
    // Reads a regular file of at most `limit` bytes; throws Failure.
    static QByteArray read(const QString& path, qint64 limit);

private:
    // Guards `active_` and nothing else. Readers copy what they need out under the
    // lock and never call a feature while holding it.
    mutable QMutex lock_;
    QHash<QString, PluginInfo> active_;

    // Main thread only.
    QList<PluginInfo> installed_;
    QStringList issues_;
    QList<CommandRow> actions_;
    QHash<QString, PluginInfo> commands_;
    QHash<QString, QUrl> links_;
    quint64 revision_;

    std::shared_ptr<Defaults> store_;
    QString scratchSuite_; // set for a throw-away registry: removed with it
};

// The one registry of the program.
Plugins& plugins();
