#pragma once

#include "base/Record.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The open tabs of Safari or Google Chrome (`safari` true / false), listed and
// selected through one fixed script. The tab's id and address reach the script
// only as its arguments. Where scripts cannot drive other applications (Linux),
// the Chrome row reads the browsers of the Chromium family through their DevTools
// endpoint instead (DevToolsTabs), and Safari is never running.
class TabSearch {
public:
    // Without a target: the browser's tabs, window by window. With a target: brings
    // that tab forward and returns nothing. Blocks; throws Failure.
    static QList<Record> run(bool safari, const std::optional<Record>& target = std::nullopt);

    static QString applicationName(bool safari); // "Safari", "Google Chrome"
    static QString bundleId(bool safari);
    // Every id the browser runs under: its bundle identifier, and on Linux the
    // desktop ids of its builds (Chrome: google-chrome, chromium, …; Safari has none).
    static QStringList applicationIds(bool safari);
    static bool isBrowser(const QString& applicationId, bool safari);
    static QString shortName(bool safari); // "Safari", "Chrome"
    static QString script(bool safari);
    // The tabs in the script's answer (one "id<TAB>title<TAB>url" line each).
    static QList<Record> parse(const QByteArray& output, bool safari);
    // The output with its UTF-8 repaired and line breaks at both ends removed.
    static QString answerText(const QByteArray& output);
};

// What the panel's "browser" page shows: two rows that list a browser's tabs, then
// one row per listed tab (`Model.browserPluginRows` turns them into its rows; only
// the tab rows pass through the panel's query filter).
struct BrowserRow {
    enum class Kind { ListTabs, Tab };
    Kind kind = Kind::ListTabs;
    QString icon; // "safari" / "macwindow"
    QString title;
    QString subtitle;
    QString tag; // the tab's application name; empty for the list rows
    bool safari = true; // the browser the row lists, or the tab belongs to
    std::optional<Record> tab;

    bool filtered() const { return kind == Kind::Tab; }
    // The tool command the rows run under ("tabs").
    static QString command() { return QStringLiteral("tabs"); }
    // The work of the row (for the panel's tool runner): the tabs of the browser,
    // or bringing the tab forward (an empty list).
    QList<Record> run() const;
};

// `tabs` are the tabs listed last (the page's data).
QList<BrowserRow> browserRows(const QList<Record>& tabs);
// The notice after listing: "17 Tabs in Safari".
QString browserTabsNotice(int count, bool safari);

class Model;
struct Row;

// The "browser" page of the panel (Model.browserPluginRows): the rows that list a
// browser's tabs, then the tabs listed last, narrowed by the query.
struct BrowserPage {
    static QList<Row> rows(Model& model);
};
