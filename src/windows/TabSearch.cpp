/*
 * Lists the open tabs of Safari or Chrome and brings a chosen one to the front. run() does both:
 * it sends one AppleScript through osascript, or uses the DevTools endpoint for Chrome where no
 * automation is available, and throws a Failure when the browser is not running or the tab is no
 * longer where it was. browserRows() turns the records into panel rows, and a row's own run()
 * leads back into the search, either to list again or to select its tab.
 */
#include "windows/internal/TabSearch.h"

#include "base/Failure.h"
#include "base/TextFold.h"
#include "platform/Automation.h"
#include "platform/Workspace.h"
#include "windows/internal/DevToolsTabs.h"

QString TabSearch::applicationName(bool safari)
{
    return safari ? QStringLiteral("Safari") : QStringLiteral("Google Chrome");
}

QString TabSearch::bundleId(bool safari)
{
    return safari ? QStringLiteral("com.apple.Safari") : QStringLiteral("com.google.Chrome");
}

QStringList TabSearch::applicationIds(bool safari)
{
    if (safari)
        return { bundleId(true) };
    // The builds of Chrome on Linux, by their desktop ids (also as Flatpaks).
    return { bundleId(false), QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
        QStringLiteral("google-chrome-beta"), QStringLiteral("google-chrome-unstable"), QStringLiteral("chromium"),
        QStringLiteral("chromium-browser"), QStringLiteral("org.chromium.Chromium") };
}

bool TabSearch::isBrowser(const QString& applicationId, bool safari)
{
    QString id = applicationId;
    // Eight is the length of ".desktop": "google-chrome.desktop" becomes "google-chrome". The
    // suffix has to be in lower case, while the id itself is compared without regard to case.
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    for (const QString& known : applicationIds(safari))
        if (id.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TabSearch::shortName(bool safari)
{
    return safari ? QStringLiteral("Safari") : QStringLiteral("Chrome");
}

QString TabSearch::script(bool safari)
{
    const QString name = applicationName(safari);
    // Safari is handed the tab itself, Chrome its number. The script's counter starts at 0 and is
    // raised before use, so the first tab is 1, as Chrome counts.
    const QString select
        = safari ? QStringLiteral("set current tab of w to t") : QStringLiteral("set active tab index of w to i");
    const QString titleProperty = safari ? QStringLiteral("name") : QStringLiteral("title");
    // One script serves both uses, told apart by the number of arguments: two select a tab, none
    // lists them. A tab's id is its window's id and its place, such as "412-3". As places shift
    // when tabs are moved or closed, selecting also demands the same address; without a match the
    // answer is not "OK".
    const QStringList lines {
        QStringLiteral("on run argv"),
        QStringLiteral("  set results to {}"),
        QStringLiteral("  with timeout of 8 seconds"),
        QStringLiteral("  tell application \"") + name + QStringLiteral("\""),
        QStringLiteral("    repeat with w in windows"),
        QStringLiteral("      set i to 0"),
        QStringLiteral("      repeat with t in tabs of w"),
        QStringLiteral("        set i to i+1"),
        QStringLiteral("        set refid to (id of w as text) & \"-\" & (i as text)"),
        QStringLiteral("        if (count argv) = 2 then"),
        QStringLiteral("          if refid = item 1 of argv and (URL of t as text) = item 2 of argv then"),
        QStringLiteral("            ") + select,
        QStringLiteral("            set index of w to 1"),
        QStringLiteral("            activate"),
        QStringLiteral("            return \"OK\""),
        QStringLiteral("          end if"),
        QStringLiteral("        else"),
        QStringLiteral("          set end of results to refid & tab & (") + titleProperty
            + QStringLiteral(" of t as text) & tab & (URL of t as text)"),
        QStringLiteral("        end if"),
        QStringLiteral("      end repeat"),
        QStringLiteral("    end repeat"),
        QStringLiteral("  end tell"),
        QStringLiteral("  end timeout"),
        QStringLiteral("  set AppleScript's text item delimiters to linefeed"),
        QStringLiteral("  return results as text"),
        QStringLiteral("end run"),
    };
    return lines.join(QLatin1Char('\n'));
}

QString TabSearch::answerText(const QByteArray& output)
{
    const QString text = QString::fromUtf8(output); // invalid bytes become U+FFFD
    // Only line breaks are cut from the ends. A general trim would also take a trailing tab, and
    // with it the empty last field of a tab without an address.
    qsizetype start = 0, end = text.size();
    while (start < end && isLineBreak(text[start]))
        ++start;
    while (end > start && isLineBreak(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QList<Record> TabSearch::parse(const QByteArray& output, bool safari)
{
    QList<Record> tabs;
    const QString app = applicationName(safari);
    for (const QString& line : answerText(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Empty fields are kept, so a tab without a title still has three. A line with more or
        // fewer, for example from a title that holds a tab character, is skipped.
        const QStringList fields = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
        if (fields.size() != 3)
            continue;
        tabs.append(Record { fields[1], fields[2], fields[0], app, std::nullopt });
    }
    return tabs;
}

// Without a target the result is the list of tabs. With one, success is an empty list and failure
// an exception.
QList<Record> TabSearch::run(bool safari, const std::optional<Record>& target)
{
    // Where no script can drive the browser (Linux), the Chromium family is reached
    // through its DevTools endpoint.
    if (!safari && !automation().available()) {
        if (!target)
            return DevToolsTabs::list();
        DevToolsTabs::select(*target);
        return {};
    }
    // Checked before the script is sent, because AppleScript would start a browser that is not
    // running.
    bool running = false;
    for (const RunningApp& app : workspace().running())
        running = running || isBrowser(app.bundleId, safari);
    if (!running)
        throw Failure(applicationName(safari) + QStringLiteral(" ist nicht geöffnet."));

    // osascript passes what follows the script on as argv, so the id and the address arrive as
    // items 1 and 2.
    QStringList arguments { QStringLiteral("-e"), script(safari) };
    if (target)
        arguments << target->id << target->sub;
    const QByteArray output = automation().osascript(arguments);
    if (target) {
        if (answerText(output) == QLatin1String("OK"))
            return {};
        throw Failure(QStringLiteral("Tab geändert. Bitte neu laden."));
    }
    return parse(output, safari);
}

QList<Record> BrowserRow::run() const
{
    if (kind == Kind::ListTabs)
        return TabSearch::run(safari);
    return TabSearch::run(safari, tab);
}

QList<BrowserRow> browserRows(const QList<Record>& tabs)
{
    QList<BrowserRow> rows;
    // The two search rows come first, Safari before Chrome, even when there are no tabs; the first
    // tab is therefore row 2, counted from 0.
    for (bool safari : { true, false }) {
        BrowserRow row;
        row.kind = BrowserRow::Kind::ListTabs;
        row.icon = QStringLiteral("safari");
        row.title = TabSearch::shortName(safari) + QStringLiteral(" durchsuchen");
        row.subtitle = QStringLiteral("Tab-Titel und Adressen inklusive ggf. privater Fenster · nur lokal");
        row.safari = safari;
        rows.append(row);
    }
    for (const Record& tab : tabs) {
        BrowserRow row;
        row.kind = BrowserRow::Kind::Tab;
        row.icon = QStringLiteral("macwindow");
        row.title = tab.title;
        row.subtitle = tab.sub;
        row.tag = tab.info;
        // Compared with the name that parse() stores. Any other name counts as Chrome, and this
        // flag decides which browser run() addresses.
        row.safari = tab.info == QLatin1String("Safari");
        row.tab = tab;
        rows.append(row);
    }
    return rows;
}

QString browserTabsNotice(int count, bool safari)
{
    return QString::number(count) + QStringLiteral(" Tabs in ") + TabSearch::shortName(safari);
}
