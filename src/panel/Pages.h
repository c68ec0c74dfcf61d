#pragma once

#include "panel/Model.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

struct PanelKey;
struct PluginInfo;

// Where the panel's pages come from. The panel itself knows only its own pages
// (the start page, the search pages, the settings, the input and result pages);
// every feature adds its pages from its own folder:
//
//     const Registration slackPages([] {
//         Pages::add({ .route = QStringLiteral("slack"), .owner = QStringLiteral("slack"), .rows = ... });
//     });
//
// The model and the main view ask the table for the current route and fall back
// to a plain, empty list page for a route nobody registered.

// What the page section shows for a page: a view of the view registry (by its
// name, built for `identity`), with the result list under it or instead of it.
struct PageSection {
    QString view;
    QString identity;
    bool list = false;
};

// One page of the panel.
struct Page {
    QString route;
    // The first-party plug-in that provides the route: while it is off, the route
    // opens the plug-in settings instead, and the page leaves the history.
    std::optional<QString> owner;
    // A plain list page (false: the page shows its own view, no search field).
    bool normal = true;
    // Leaving the page keeps it in the back history.
    bool remembered = true;
    // The route names no page of its own: going there hands over to this (the
    // conversation page, a settings tab). `forwardFirst`: before plug-in commands
    // of the same name are looked at.
    std::function<void(Model&)> forward;
    bool forwardFirst = false;

    // After the reset onto the page; background work applies its result only
    // while `generation` is still the model's.
    std::function<void(Model&, const QUuid& generation)> open;
    // The rows; none: the page lists nothing.
    std::function<QList<Row>(Model&)> rows;
    // Its title in the breadcrumb trail and the history; none: the model's title.
    std::function<QString(const Model&)> title;

    // History: what a snapshot keeps beyond the model's page fields.
    std::function<void(const Model&, NavigationPage&)> snapshot;
    // Last thing of a step back onto the page, after its selection came back.
    std::function<void(Model&)> returned;
    // The model leaves the page (a reset onto another page, a return through the trail).
    std::function<void(Model&)> leave;
    // A step back that stays on the page (an open thread closes): true.
    std::function<bool(Model&)> back;

    // Keys the page handles before the panel's own (true: swallowed, false:
    // passed on, none: the panel decides).
    std::function<std::optional<bool>(Model&, const PanelKey&)> key;
    // Command-R: first what the page forgets (the time of its last load), then
    // the reload; none: the page opens again.
    std::function<void(Model&)> beforeRefresh;
    std::function<void(Model&)> refresh;
    // Whether Space runs the selected row (of `count`) instead of typing a blank.
    std::function<bool(Model&, const Row& row, int count)> space;
    // The panel came on screen while the page shows.
    std::function<void(Model&)> shown;

    // The page section; none: the result list (plain pages) or the result page.
    std::function<PageSection(const Model&)> section;
    // The bottom bar's status line; none: the panel's own.
    std::function<std::optional<QString>(const Model&)> status;
    // While the page loads, its empty list shows the model's notice (if any).
    bool noticeWhileLoading = false;
    // The buttons under an error of the page, and what they do.
    QStringList errorButtons;
    std::function<void(Model&, const QString& button)> button;
    // A file dropped on the panel while the page shows; true: taken.
    std::function<bool(Model&, const QUrl& file)> drop;
    // The rows are quota lines (drawn with their level bar).
    bool quota = false;
    // The top bar offers its chat button on this page.
    bool chatButton = true;
};

// The page of a built-in feature plug-in's command ("/wm" for the tiling plug-in).
struct NativePage {
    QString plugin;
    std::function<QList<Row>(Model&, const PluginInfo& plugin)> rows;
    // After the reset onto the command's page.
    std::function<void(Model&, const QString& command)> open;
    // The page comes back through the history.
    std::function<void(Model&)> restore;
    // Keys before everything else, the action sheet included.
    std::function<std::optional<bool>(Model&, const PanelKey&)> key;
    // A view instead of the list, while it has one to show.
    std::function<std::optional<PageSection>(const Model&)> section;
    // Commands whose failed tool run brings the panel back (the text recognition
    // hid it for the screenshot).
    QStringList failureShowsPanel;
};

// How the input page looks for a command whose text it takes ("voice"): the send
// button's title, and whether the destinations of a dictated text show.
struct InputLook {
    QString sendTitle;
    bool destinations = false;
};

namespace Pages {
void add(Page page);
// The page registered for the route; none for an unknown route.
const Page* find(const QString& route);
// Also makes the plug-in's id one of the registry's built-in ids.
void addNative(NativePage page);
const NativePage* native(const QString& plugin);
// The native page of the command whose page is open, if any.
const NativePage* nativeOf(const Model& model);
// What a feature keeps in every history snapshot that has its field (the
// conversation shown): whether the page can come back, and how.
struct HistoryPart {
    std::function<bool(const Model&, const NavigationPage&)> available;
    std::function<void(Model&, const NavigationPage&)> restore;
};
void addHistoryPart(HistoryPart part);
bool historyAvailable(const Model& model, const NavigationPage& page);
void restoreHistory(Model& model, const NavigationPage& page);
// Command-R on any page, before the page's own reload (the image models of a
// chosen profile); true: handled.
void addRefresh(std::function<bool(Model&)> refresh);
bool refreshAnywhere(Model& model);
// The first view a native page shows instead of the list now.
std::optional<PageSection> nativeSection(const Model& model);
void inputLook(const QString& command, std::function<InputLook(const QString& pageParam)> look);
std::optional<InputLook> inputLookOf(const QString& command, const QString& pageParam);
} // namespace Pages

// One row of the base command table, with its place in it.
struct BaseCommand {
    int position = 0;
    // Left out while the first-party plug-in that provides its route is off.
    CommandAction row;
    // Rewords the row from the registry's state (each look-up takes the lock itself).
    std::function<void(CommandAction& row)> wording;
    // Search words that stand for the route.
    QStringList aliases;
};

namespace Commands {
void add(BaseCommand command);
// The base commands in table order.
const QList<BaseCommand>& base();
// A search word of another route ("termine" for "calendar").
void alias(const QString& word, const QString& route);
std::optional<QString> aliasOf(const QString& word);
} // namespace Commands

// The start page's own lines: suggestions that replace its lists, "/word text"
// queries that list one page's rows, and "/word" queries that Return runs itself.
namespace StartLines {
using Suggestion = std::function<std::optional<QList<Row>>(Model&, const QString& query)>;
// In order: "question", "mention", "calculation", "awake", "fan", "command".
void suggest(const QString& name, Suggestion suggestion);
std::optional<QList<Row>> suggestion(Model& model, const QString& query);

// "/" + word + " " + rest lists these rows.
void prefix(const QString& word, std::function<QList<Row>(Model&, const QString& rest)> rows);
std::optional<QList<Row>> prefixed(Model& model, const QString& query);

// Return with exactly "/" + word (any case) in the query; true: handled.
void command(const QString& word, std::function<bool(Model&)> run);
bool runCommand(Model& model, const QString& query);
} // namespace StartLines

// The panel's own controls that open a feature's page: the top bar's inbox and
// jobs buttons, the start page's chips and its calendar section. The views name
// the place, the feature that owns the page provides it.
struct Link {
    std::function<void(Model&)> open;
    // Whether the control shows (none: always).
    std::function<bool(const Model&)> shown;
    // A count on the control (unread conversations).
    std::function<int(const Model&)> badge;
    // The control's feature is on (the own dock, for the pin button).
    std::function<bool(const Model&)> on;

    // A control that only opens a page.
    static Link opening(std::function<void(Model&)> open)
    {
        Link link;
        link.open = std::move(open);
        return link;
    }
};

namespace Links {
// Places: "pinButton", "inboxButton" and "jobsButton" (the top bar), "chatChip",
// "sessionsChip" and "skillsChip" (the start page's chips), "allMeetings" (the
// start page's calendar section), "launchSlack" (the page "--open-slack" opens).
void provide(const QString& place, Link link);
const Link* find(const QString& place);
// Opens the place's page; false when nobody provides it.
bool open(const QString& place, Model& model);
bool shown(const QString& place, const Model& model);
int badge(const QString& place, const Model& model);
bool on(const QString& place, const Model& model);
} // namespace Links
