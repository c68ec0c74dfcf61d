#pragma once

#include "base/Failure.h"
#include "plugins/PluginInfo.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Defaults;

// A launcher action: command key (route), SF Symbol name, title, subtitle.
using CommandRow = std::array<QString, 4>;

// Every command of the installed plug-ins that are not first-party, as the command
// table shows it while its plug-in is on. A command's key does not depend on which
// plug-ins are on, so this is made once for each installed list: a switch only
// changes which of its rows are shown (Plugins::liveOwners). Never changed once
// made; may be read on any thread.
struct CommandCatalogue {
    struct Owner {
        QString id;
        QString name;
        std::optional<QString> keywords;
        qsizetype installed = -1; // its place in the installed list; -1 for tables a test set
    };
    QList<CommandRow> rows; // in the order of the installed list, each plug-in's in its manifest's
    std::vector<std::uint32_t> owner; // per row: its plug-in in `owners`
    QStringList links; // per row: the manifest's link text, null when none
    QList<Owner> owners;
    QHash<QString, std::uint32_t> rowOf; // command key -> its row
};

// The plug-in registry: which plug-ins exist and which are switched on.
// An installed copy that the registry would refuse: the reason, in German.
class InstallRefused : public Failure {
public:
    using Failure::Failure;
};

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
    // Whether the command line asks for the throw-away registry ("--unit-test" or
    // "--preview").
    static bool wantsScratch(const QStringList& arguments);

    QString folder;

    // Where the integrity table and the catalogue are read from; empty means the
    // application's resources ("Modules.plist", "Catalog"). Tests point them elsewhere.
    QString modulesTable;
    QString catalogFolder;

    Defaults& store() const;

    // Rescans the folder, validates every manifest and rebuilds the tables before
    // it returns. The manifests are checked on several threads; the calling thread
    // waits for them and then replaces the tables in one step. For callers that
    // read the new tables right after: a plug-in switch goes on to stop or start
    // the features that follow it, the plug-in pages list what is installed, and
    // toggle of an id that is not installed rescans.
    void reload();
    // The same without waiting, for the launch: the folder is scanned, validated
    // and activated on background threads, and the result replaces the tables on
    // the main thread in one step; then `done` runs there, and whatever reads the
    // registry goes in it. Until then the tables stay as they were (empty at
    // launch: nothing is active). A switch made meanwhile is honoured; a result
    // that a newer reload (or tables a test set) overtook is dropped, and `done`
    // still runs. Main thread only.
    void reloadInBackground(std::function<void()> done = {});
    // Whether a background reload has not been applied yet; main thread.
    bool reloading() const { return pending_.has_value(); }
    void toggle(const QString& id, bool on);

    // Whether a plug-in is active (installed, valid and switched on); any thread.
    bool enabled(const QString& id) const;
    // The ids of the active plug-ins, read at one moment; any thread.
    QSet<QString> activeIDs() const;
    // The module bytes of an active first-party plug-in; any thread.
    std::optional<QByteArray> module(const QString& id) const;

    // The tables of the last activation; main thread only. The pointer of
    // commandFor stays valid until the installed list is replaced (the next reload).
    const PluginInfo* commandFor(const QString& route) const;
    std::optional<QUrl> link(const QString& route) const;
    // Made when first asked for after a change: a switch does not copy every row.
    const QList<CommandRow>& actions() const;
    const QList<PluginInfo>& installed() const { return installed_; }
    const QStringList& issues() const { return issues_; }
    // Changes with every activation (and with the tables set by a test), and is
    // never the same for two registries: what is built from the tables above is
    // built again when it changes. Main thread only.
    quint64 revision() const { return revision_; }
    // The commands of every installed plug-in, on or off; replaced (a new object)
    // only when the installed list is. Main thread only.
    std::shared_ptr<const CommandCatalogue> catalogue() const { return catalogue_; }
    // Per owner of the catalogue: whether its plug-in is active now; `actions` is
    // the catalogue's rows of the live owners. Main thread only.
    const std::vector<bool>& liveOwners() const { return live_; }

    // What is built from a catalogue (the panel's index of the commands), made on
    // the thread that made the catalogue when that is a background reload or
    // adoption, so that it comes into the tables in the same step as the
    // catalogue: a command found by the scan is offered from the first query on.
    // One maker for the program, set while it starts; it may run on any thread.
    using Companion = std::shared_ptr<const void>;
    using CompanionMaker = std::function<Companion(const std::shared_ptr<const CommandCatalogue>&)>;
    static void makeWithCatalogue(CompanionMaker maker);
    // What was made with the present catalogue; none when the catalogue came from a
    // reload on the calling thread, an adoption at once or tables a test set. Main
    // thread only.
    const Companion& companion() const { return companion_; }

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
        QString name; // as shown; a name that is not UTF-8 shows its odd bytes as "\xNN"
        QString path; // empty when the name is not UTF-8: no path of ours would reach it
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

    // What an activation builds. `commands` points into the installed list it was
    // built from; `links` keeps the manifest's text, parsed when it is asked for.
    struct Activation {
        QHash<QString, PluginInfo> active;
        std::vector<bool> live; // per owner of the catalogue it was made from
    };

    // The catalogue shipped with the application.
    std::optional<QString> catalogURL() const;
    QList<PluginInfo> available() const;
    // Copies a catalogue entry into the plug-in folder and answers the copy as the
    // next reload will list it; the tables stay as they are. Throws InstallRefused
    // (the copy is removed again) for an entry the next reload would not accept,
    // Failure for everything else.
    PluginInfo install(const PluginInfo& entry) const;
    // Takes a copy that install just made into the tables, where a reload would
    // list it, without reading the folder again: the rest of it is as the last
    // reload found it. A large registry builds its new tables off the main thread
    // and `done` runs once they are in, as after reloadInBackground; a small one
    // takes it at once, and `done` runs before this returns. While a reload is
    // under way, the folder is read again instead (off the main thread). Main
    // thread only.
    void adopt(PluginInfo plugin, std::function<void()> done = {});

    // The ids of the built-in feature plug-ins (each feature's page adds its own
    // while the program starts, addNative), and the three first-party plug-ins.
    static const QStringList& native();
    static void addNative(const QString& id);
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
    struct Rescan;
    static Rescan rescan(const QString& folder, const QString& table, QSet<QString> off, const QStringList& reserved);
    static Rescan added(const QList<PluginInfo>& installed, PluginInfo plugin, QStringList issues, QSet<QString> off,
        const QStringList& reserved);
    void apply(Rescan&& result);
    void replaceTables(Activation&& tables);
    QString tablePath() const;

    // Guards `active_` and nothing else. Readers copy what they need out under the
    // lock and never call a feature while holding it.
    mutable QMutex lock_;
    QHash<QString, PluginInfo> active_;

    // Main thread only. commandFor answers with pointers into `installed_`: the list
    // is only ever replaced whole, and read through const access, so that it never
    // detaches.
    QList<PluginInfo> installed_;
    QStringList issues_;
    // The live rows of the catalogue, made when asked for (actionsMade_ false).
    mutable QList<CommandRow> actions_;
    mutable bool actionsMade_ = true;
    // For tables a test set: their commands, pointing into `held_`.
    QHash<QString, const PluginInfo*> commands_;
    std::unique_ptr<std::vector<PluginInfo>> held_;
    // The live row of a command key in the catalogue.
    std::optional<std::uint32_t> liveRow(const QString& route) const;

    // Every reload takes a new generation; a background result of an older one is stale.
    quint64 generation_ = 0;
    std::optional<quint64> pending_;
    // Lets a background result that arrives after the registry is gone find out.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Changes with every change of the tables (command indexes follow it).
    quint64 revision_;
    // Made with the installed list it belongs to; activations read it.
    std::shared_ptr<const CommandCatalogue> catalogue_ = std::make_shared<CommandCatalogue>();
    Companion companion_; // made with catalogue_, or none
    std::vector<bool> live_;

    std::shared_ptr<Defaults> store_;
    QString scratchSuite_; // set for a throw-away registry: removed with it
};

// The one registry of the program.
Plugins& plugins();
