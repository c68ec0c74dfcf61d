#pragma once

#include "base/Record.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// A running browser of the Chromium family (Chromium, Google Chrome, Brave,
// Vivaldi, Microsoft Edge, Opera) and the profile folder it runs on.
struct ChromiumBrowser {
    qint32 pid = 0;
    QString name; // "Chromium", "Google Chrome", "Brave" …
    QString profile; // its user-data folder, absolute

    bool operator==(const ChromiumBrowser&) const = default;

    // The browser a process is, from its executable, its command line (the program
    // first), its environment and its working folder; empty for anything else: other
    // programs, the browser's helper processes, a browser of another home (whose
    // HOME is neither `home` nor inside it). The profile folder is the one the
    // browser picks itself: --user-data-dir, else its configuration folder under
    // CHROME_CONFIG_HOME, XDG_CONFIG_HOME or HOME/.config.
    static std::optional<ChromiumBrowser> identify(const QString& executable, const QStringList& arguments,
        const QMap<QString, QString>& environment, const QString& workingFolder, const QString& home);
};

// The open tabs of Chromium-family browsers, through the DevTools endpoint a
// browser serves on 127.0.0.1 when it was started with --remote-debugging-port:
// the port and the browser's own path stand in "DevToolsActivePort" in its
// profile folder. Only that endpoint is asked, and only after it has shown that it
// belongs to the browser that wrote the file.
//
// Every call blocks for at most `timeoutSeconds` in all and throws Failure with a
// German sentence. It waits in an event loop of its own, so callers run it off
// the main thread (the panel's tool runner does).
class DevToolsTabs {
public:
    static constexpr int timeoutSeconds = 8;
    // The longest answer read from an endpoint: a list of thousands of tabs fits.
    static constexpr qint64 answerLimit = qint64(16) << 20;

    // The browsers of this user and home folder (their main processes, read from
    // /proc), in the order they were started.
    static QList<ChromiumBrowser> running();
    // The tabs of every running browser that serves an endpoint, each as a
    // `Record`: title, address, the target's id, the browser's name; browser by
    // browser, each in the order its endpoint gives (last used first).
    static QList<Record> list();
    // Brings the tab forward: activates its target and raises its browser's window.
    // "Tab geändert. Bitte neu laden." when it is gone or shows another address.
    static void select(const Record& tab);

    // The line that says how to start `browser` so that its tabs can be read.
    static QString enableHint(const QString& browser);
};
