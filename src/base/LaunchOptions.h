#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks of this run, read once at start. The flags count as
// whole arguments anywhere on the line; anything else on it (flags of Qt, of a
// later version, typing errors) is ignored rather than refused.
struct LaunchOptions {
    // "--wm" as the first argument: the words after it, untouched, for the tiling
    // command client. Nothing else of the line counts then.
    std::optional<QStringList> tilingWords {};

    bool unitTest = false; // "--unit-test": the self-checks, then exit
    bool stress = false; // "--stress": the self-checks also time a large reload

    bool preview = false; // "--preview"
    // With "--preview": the last argument, where the picture of the panel goes;
    // empty when the line ends in a flag.
    QString previewPath {};
    // With "--preview": the argument before the picture's path when it is no flag,
    // the page to draw with sample content instead of the scripted check ("Chat").
    QString previewPage {};

    bool slackTest = false; // "--slack-test"
    bool featureTest = false; // "--feature-test"
    bool v5Ui = false; // "--v5-ui"
    bool dockUi = false; // "--dock-ui": also no Trash watch, no player scripts

    bool openSlack = false; // "--open-slack": the panel opens on the Slack page
    bool tilingUi = false; // "--tiling-ui"
    bool widgetTest = false; // "--widget-test": demo data in the dock widgets
    bool canvasTest = false; // "--canvas-test"
    bool canvasProfile = false; // "--canvas-profile"

    // "--preview", "--slack-test", "--feature-test", "--v5-ui" or "--dock-ui": the
    // second shortcut choice, never saved, and no calendar refresh on show.
    bool testMode() const;
    // The plug-in registry works on a throw-away folder and suite: "--unit-test" and
    // "--preview" (the checks set up their own plug-ins and never touch the user's).
    bool wantsScratch() const;

    // The options of a command line, the program's path first (as argv gives it).
    static LaunchOptions parse(const QStringList& arguments);
    // main's arguments as text, in the locale's encoding.
    static QStringList arguments(int argc, char** argv);

    bool operator==(const LaunchOptions&) const = default;
};

// The options of this run: those main set, else (in a program that never set any,
// such as a test program) the process's own command line.
LaunchOptions launchOptions();
// Called once by main; tests set their own and return to the process's command
// line with nullopt.
void setLaunchOptions(std::optional<LaunchOptions> options);
