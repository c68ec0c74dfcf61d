/*
 * Finds the user's running Chromium-family browsers through /proc, lists their tabs over the local
 * DevTools HTTP endpoint and brings a chosen tab to the front. DevToolsTabs::running() turns
 * processes into browsers with a name, a pid and a profile folder. The list and select calls pass
 * these to eachEndpoint(), which takes the port from a file in the profile and checks who answers
 * there before the visitor runs. One deadline per call covers its requests to all browsers
 * together. Problems the user should hear of are thrown as Failure with a German text.
 */
#include "windows/internal/DevToolsTabs.h"

#include "base/BoundedFile.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "platform/Workspace.h"
#include "windows/WindowInfo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <array>
#include <climits>
#include <unistd.h>

namespace {

// One build of a Chromium-family browser: the name of its executable, the folder
// it is installed in (empty: any), the name it goes by, and its configuration
// folder under the user's configuration home.
struct Build {
    const char* executable;
    const char* folder;
    const char* name;
    const char* config;
};

// The first build of an executable is its default for unknown folders.
constexpr std::array<Build, 18> builds { {
    { "chromium", "", "Chromium", "chromium" },
    { "chromium-browser", "", "Chromium", "chromium" },
    { "chrome", "chrome", "Google Chrome", "google-chrome" },
    { "chrome", "chrome-beta", "Google Chrome Beta", "google-chrome-beta" },
    { "chrome", "chrome-unstable", "Google Chrome Dev", "google-chrome-unstable" },
    { "chrome", "chrome-canary", "Google Chrome Canary", "google-chrome-canary" },
    { "chrome", "chromium-browser", "Chromium", "chromium" }, // the snap's build
    { "brave", "brave", "Brave", "BraveSoftware/Brave-Browser" },
    { "brave", "brave-beta", "Brave Beta", "BraveSoftware/Brave-Browser-Beta" },
    { "brave", "brave-nightly", "Brave Nightly", "BraveSoftware/Brave-Browser-Nightly" },
    { "vivaldi-bin", "vivaldi", "Vivaldi", "vivaldi" },
    { "vivaldi-bin", "vivaldi-snapshot", "Vivaldi Snapshot", "vivaldi-snapshot" },
    { "msedge", "msedge", "Microsoft Edge", "microsoft-edge" },
    { "msedge", "msedge-beta", "Microsoft Edge Beta", "microsoft-edge-beta" },
    { "msedge", "msedge-dev", "Microsoft Edge Dev", "microsoft-edge-dev" },
    { "opera", "opera", "Opera", "opera" },
    { "opera", "opera-beta", "Opera Beta", "opera-beta" },
    { "opera", "opera-developer", "Opera Developer", "opera-developer" },
} };

// An exact match of executable and folder wins; otherwise the first entry of that executable is
// taken. So ".../chrome-beta/chrome" finds the beta entry and "/opt/test/chrome" the first
// "chrome" entry. An executable not in the table gives null, which callers read as "no browser".
const Build* buildOf(const QString& executable)
{
    // The suffix cut off below is 10 characters long. Left in place, the file name would be
    // "chrome (deleted)" and match no entry, so a browser would vanish from the list after an
    // update until its restart.
    QString path = executable;
    // The link of a process whose program was replaced on disk (an update while it runs).
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    const QFileInfo info(path);
    const QString file = info.fileName();
    const QString folder = info.dir().dirName();
    const Build* fallback = nullptr;
    for (const Build& build : builds) {
        if (file != QLatin1String(build.executable))
            continue;
        if (folder == QLatin1String(build.folder))
            return &build;
        if (!fallback)
            fallback = &build;
    }
    return fallback;
}

// The slash added to the folder keeps siblings apart: "/home/ab" is not within "/home/a". The root
// is a case of its own, because adding a slash would give "//", which no cleaned path starts with.
bool within(const QString& path, const QString& folder)
{
    const QString a = QDir::cleanPath(path);
    const QString b = QDir::cleanPath(folder);
    return a == b || (b == QLatin1String("/") ? a.startsWith(b) : a.startsWith(b + QLatin1Char('/')));
}

// The value of a switch ("--name=value" or "-name=value"); the last one counts, as
// in the browser, and nothing after "--" is a switch.
std::optional<QString> switchValue(const QStringList& arguments, const QString& name)
{
    // Starts at 1, since argument 0 is the program. "--x=/a --x=/b" gives "/b". "--x=" gives an
    // empty text, which differs from an absent switch; identify() treats both as not set.
    std::optional<QString> value;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        for (const QString& prefix : { QStringLiteral("--"), QStringLiteral("-") }) {
            const QString head = prefix + name + QLatin1Char('=');
            if (argument.startsWith(head)) {
                value = argument.mid(head.size());
                break;
            }
        }
    }
    return value;
}

// Finds the switch with or without a value. The name must end there or be followed by "=", so
// "--types" does not count as "type".
bool hasSwitch(const QStringList& arguments, const QString& name)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--"))
            break;
        if (arguments[i] == QLatin1String("--") + name || arguments[i].startsWith(QLatin1String("--") + name + '='))
            return true;
    }
    return false;
}

// ---- /proc ----

QString linkTarget(const QString& path)
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer.data(), size_t(buffer.size()));
    // readlink() adds no terminator and cuts a long target without an error. A result that fills
    // the buffer may be cut, so it is dropped like a failed call.
    if (length <= 0 || length >= buffer.size())
        return {};
    return QFile::decodeName(buffer.left(length));
}

// A NUL-separated list from /proc (a command line, an environment).
std::optional<QList<QByteArray>> procList(const QString& path)
{
    constexpr qint64 limit = 256 * 1024;
    const BoundedFile file = BoundedFile::read(path, limit);
    if (!file.ok())
        return std::nullopt;
    // Each item ends with a NUL, so "a\0b\0" splits into "a", "b" and an empty rest, which is
    // removed. Empty items in the middle stay, which keeps the arguments in position. An empty
    // file gives an empty list.
    QList<QByteArray> items = file.bytes.split('\0');
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

// Runs the cheap checks first, as it is called for every process: the owner, then the executable,
// and only then the two longer files. A process can end between these steps; a failed read then
// gives nothing instead of an error.
std::optional<ChromiumBrowser> browserOf(qint32 pid, const QString& home)
{
    const QString folder = QStringLiteral("/proc/") + QString::number(pid);
    // A process of another user, or one that hides itself (not dumpable): not ours to read.
    if (QFileInfo(folder).ownerId() != ::geteuid())
        return std::nullopt;
    const QString executable = linkTarget(folder + QStringLiteral("/exe"));
    if (executable.isEmpty() || !buildOf(executable))
        return std::nullopt;
    const auto commandLine = procList(folder + QStringLiteral("/cmdline"));
    const auto environ = procList(folder + QStringLiteral("/environ"));
    if (!commandLine || commandLine->isEmpty() || !environ)
        return std::nullopt;
    QStringList arguments;
    for (const QByteArray& argument : *commandLine)
        arguments.append(QFile::decodeName(argument));
    QMap<QString, QString> environment;
    for (const QByteArray& entry : *environ) {
        const qsizetype equals = entry.indexOf('=');
        // Entries without a name or without "=" are skipped. The first "=" separates, so "A=b=c"
        // sets A to "b=c".
        if (equals > 0)
            environment.insert(QString::fromUtf8(entry.left(equals)), QFile::decodeName(entry.mid(equals + 1)));
    }
    std::optional<ChromiumBrowser> browser = ChromiumBrowser::identify(
        executable, arguments, environment, linkTarget(folder + QStringLiteral("/cwd")), home);
    if (browser)
        browser->pid = pid;
    return browser;
}

// ---- the endpoint ----

struct ActivePort {
    quint16 port = 0;
    QString browserPath; // "/devtools/browser/<id>"
};

// Expects the port on the first line and the browser's path on the second, such as "9222" and
// "/devtools/browser/abc". The range is checked on the wider type: cast straight to 16 bits, 70000
// would pass as 4464.
std::optional<ActivePort> activePort(const QString& profile)
{
    const BoundedFile file = BoundedFile::read(profile + QStringLiteral("/DevToolsActivePort"), 4096);
    if (!file.ok())
        return std::nullopt;
    const QList<QByteArray> lines = file.bytes.split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    bool ok = false;
    const uint port = lines[0].trimmed().toUInt(&ok);
    const QString path = QString::fromUtf8(lines[1].trimmed());
    if (!ok || port == 0 || port > 65535 || !path.startsWith(QLatin1String("/devtools/browser/")))
        return std::nullopt;
    return ActivePort { quint16(port), path };
}

QString tabChanged()
{
    return QStringLiteral("Tab geändert. Bitte neu laden.");
}

// Target ids go into a request path; the browser's own are letters, digits and dashes.
bool plainId(const QString& id)
{
    // With no slash, question mark or percent sign allowed, an id stays a single piece of the path
    // it is appended to.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{1,128}$"));
    return pattern.match(id).hasMatch();
}

// One browser's endpoint on 127.0.0.1, asked over HTTP within the deadline of the
// whole call. Redirects are never followed, no proxy is used and nothing is cached.
class Endpoint {
public:
    // A refused connection is kept apart from a failure, because the port file can outlast the
    // browser that wrote it. The callers decide what a refusal means.
    enum class Outcome { Answered, Refused };
    struct Answer {
        Outcome outcome = Outcome::Answered;
        int status = 0;
        QByteArray body;
    };

    // The network manager is held by reference and must outlive the endpoint. The deadline is
    // copied, but it names a fixed moment, so endpoints made from the same one end together.
    Endpoint(
        const ChromiumBrowser& browser, quint16 port, QNetworkAccessManager& network, const QDeadlineTimer& deadline)
        : browser_(browser)
        , port_(port)
        , network_(network)
        , deadline_(deadline)
    {
    }

    // Throws Failure when the answer comes too late, is too long or is no HTTP.
    Answer get(const QString& path)
    {
        if (deadline_.hasExpired())
            throw late();
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(port_);
        url.setPath(path);
        QNetworkRequest request(url);
        // Asks for the body uncompressed, so the size limit below counts the bytes that are
        // parsed.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

        // Why the request was broken off. It is needed after the loop, where the reply itself
        // would show just a cancelled operation.
        enum class Stop { None, Late, Long } stop = Stop::None;
        QByteArray body;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        // Goes before everything its connections use.
        const std::unique_ptr<QNetworkReply> reply(network_.get(request));
        // Limits to 1 MiB what the reply holds unread; the body collected here has its own limit.
        reply->setReadBufferSize(1 << 20);
        QNetworkReply* r = reply.get();
        // The first reason stays, since aborting can set off further signals. abort() also
        // finishes the reply, and that ends the loop below.
        const auto halt = [&stop, r](Stop why) {
            if (stop == Stop::None)
                stop = why;
            r->abort();
        };
        QObject::connect(&timer, &QTimer::timeout, r, [&halt] { halt(Stop::Late); });
        // An announced length over the limit stops the request before the body is collected. An
        // answer that announces none is caught while reading.
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, &halt] {
            bool known = false;
            const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > DevToolsTabs::answerLimit)
                halt(Stop::Long);
        });
        QObject::connect(r, &QNetworkReply::readyRead, r, [r, &body, &halt] {
            // Reads up to one byte past the limit: that byte is enough to prove the answer too
            // long, and no more is stored.
            body += r->read(DevToolsTabs::answerLimit + 1 - body.size());
            if (body.size() > DevToolsTabs::answerLimit)
                halt(Stop::Long);
        });
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The timer gets what is left of the whole call's time, not a fresh allowance per request,
        // and at least 1 ms if the deadline has passed since the check above.
        timer.start(std::max<qint64>(1, deadline_.remainingTime()));
        // A reply that has already finished sends no further signal to end the loop, so waiting
        // for it would not return.
        if (!r->isFinished())
            loop.exec();
        timer.stop();
        // The reason is judged before the reply's error: an aborted reply carries an error too and
        // would otherwise be reported as unreadable.
        if (stop == Stop::Late)
            throw late();
        if (stop == Stop::Long)
            throw tooLong();
        // Bytes can still be waiting in the reply when it finishes, so the rest is read and
        // measured once more.
        body += r->read(DevToolsTabs::answerLimit + 1 - body.size());
        if (body.size() > DevToolsTabs::answerLimit)
            throw tooLong();

        // A refused connection has no status, so it is tested first. A 404 comes with an error but
        // is returned as an answer; a 200 with an error, such as a connection lost in mid-body, is
        // thrown as unreadable.
        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (r->error() == QNetworkReply::ConnectionRefusedError)
            return { Outcome::Refused, 0, {} };
        // A status other than 2xx is an answer too (the caller judges it); any other
        // error is no HTTP the browser would give.
        if (!status.isValid() || (r->error() != QNetworkReply::NoError && status.toInt() < 300))
            throw unreadable();
        return { Outcome::Answered, status.toInt(), body };
    }

    // The endpoint answers as the browser that wrote `browserPath`: false when
    // nothing listens on the port, or something else does.
    bool belongsTo(const QString& browserPath)
    {
        const Answer answer = get(QStringLiteral("/json/version"));
        if (answer.outcome == Outcome::Refused)
            return false;
        const QJsonObject version = object(answer);
        const QUrl socket(version.value(QStringLiteral("webSocketDebuggerUrl")).toString());
        return socket.isValid() && socket.path() == browserPath;
    }

    // The page targets: the browser's tabs.
    QList<Record> pages()
    {
        // Here a refusal is a failure, unlike in belongsTo(): the port answered a moment ago.
        const Answer answer = get(QStringLiteral("/json/list"));
        if (answer.outcome == Outcome::Refused || answer.status != 200)
            throw unreadable();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            throw unreadable();
        QList<Record> tabs;
        for (const QJsonValue& value : document.array()) {
            const QJsonObject target = value.toObject();
            // A target with a missing or odd field is skipped and the rest of the list stays
            // usable. Checking the id here means that activate() gets ids fit for its path.
            const QJsonValue id = target.value(QStringLiteral("id"));
            const QJsonValue title = target.value(QStringLiteral("title"));
            const QJsonValue url = target.value(QStringLiteral("url"));
            if (target.value(QStringLiteral("type")).toString() != QLatin1String("page") || !id.isString()
                || !title.isString() || !url.isString() || !plainId(id.toString()))
                continue;
            // The browser's own developer tools are pages too, but no tab.
            if (url.toString().startsWith(QLatin1String("devtools://")))
                continue;
            // The address and the id are what select() later compares to find the same tab again;
            // the browser's name serves its messages.
            tabs.append(Record { title.toString(), url.toString(), id.toString(), browser_.name, std::nullopt });
        }
        return tabs;
    }

    // Shows the target in its window; false when the browser no longer has it.
    bool activate(const QString& id)
    {
        // A refusal and a 404 both mean that the tab can't be shown any more, which the caller
        // reports as a changed tab. Other statuses than 200 are thrown.
        const Answer answer = get(QStringLiteral("/json/activate/") + id);
        if (answer.outcome == Outcome::Refused || answer.status == 404)
            return false;
        if (answer.status != 200)
            throw unreadable();
        return true;
    }

private:
    QJsonObject object(const Answer& answer) const
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        if (answer.status != 200 || error.error != QJsonParseError::NoError || !document.isObject())
            throw unreadable();
        return document.object();
    }
    Failure late() const
    {
        return Failure(browser_.name + QStringLiteral(" antwortet nicht innerhalb von ")
            + QString::number(DevToolsTabs::timeoutSeconds) + QStringLiteral(" Sekunden."));
    }
    Failure tooLong() const
    {
        // Shifting by 20 turns bytes into units of 1048576, so 8388608 would show as 8.
        return Failure(QStringLiteral("Die Antwort von ") + browser_.name + QStringLiteral(" ist zu groß (über ")
            + QString::number(DevToolsTabs::answerLimit >> 20) + QStringLiteral(" MB)."));
    }
    Failure unreadable() const
    {
        return Failure(QStringLiteral("Die Antwort von ") + browser_.name + QStringLiteral(" ist unlesbar."));
    }

    ChromiumBrowser browser_;
    quint16 port_;
    QNetworkAccessManager& network_;
    QDeadlineTimer deadline_;
};

// Replies are not deleted by the manager, because get() owns its reply through a unique_ptr and a
// second deletion would free it twice. Each call makes its own manager, as one has to be used in
// the thread it belongs to.
std::unique_ptr<QNetworkAccessManager> makeNetwork()
{
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setProxy(QNetworkProxy::NoProxy);
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network->setAutoDeleteReplies(false);
    return network;
}

// Visits the running browsers that serve a verified endpoint, until `visit`
// answers false; `withoutEndpoint` gets the name of the first browser without one.
template <class Visit>
void eachEndpoint(const QList<ChromiumBrowser>& browsers, QNetworkAccessManager& network,
    const QDeadlineTimer& deadline, QString& withoutEndpoint, Visit visit)
{
    for (const ChromiumBrowser& browser : browsers) {
        const std::optional<ActivePort> port = activePort(browser.profile);
        // Without a port the endpoint is built with 0 but not asked, since the condition below
        // stops at the missing port.
        Endpoint endpoint(browser, port ? port->port : 0, network, deadline);
        if (!port || !endpoint.belongsTo(port->browserPath)) {
            // Keeps the first name only, for the hint that callers show when no browser served. A
            // Failure thrown by the check or by the visitor is not caught here and ends the whole
            // visit.
            if (withoutEndpoint.isEmpty())
                withoutEndpoint = browser.name;
            continue;
        }
        if (!visit(browser, endpoint))
            return;
    }
}

// Raises the browser window that shows the tab, the way the window list raises a
// window. The browser names that window after its active tab ("Titel - Chromium"),
// which it may do a moment after it answered; without a match the browser's front
// window is raised, and a browser without windows on screen is only activated.
void raiseWindow(qint32 pid, const QString& title, const QDeadlineTimer& deadline)
{
    // The window title may lag behind the tab change, so the list is read again every 25 ms for up
    // to half a second, or less if the call's deadline comes first.
    const QDeadlineTimer settle(500);
    QList<std::pair<qint32, WindowInfo>> windows;
    std::optional<WindowInfo> chosen;
    for (;;) {
        windows = WindowInfo::list(pid);
        for (const auto& [owner, window] : windows) {
            // The separator belongs to the comparison: the tab "News" matches "News - Chromium"
            // but not "Newsletter - Chromium". Of several matching windows the first in the list
            // is taken.
            if (window.title == title || window.title.startsWith(title + QStringLiteral(" - "))) {
                chosen = window;
                break;
            }
        }
        // Without windows or without a title to look for, waiting longer would bring no match, so
        // the loop ends at once.
        if (chosen || windows.isEmpty() || title.isEmpty() || settle.hasExpired() || deadline.hasExpired())
            break;
        QThread::msleep(25);
    }
    if (!chosen && !windows.isEmpty())
        chosen = windows.first().second;
    // The pid and the window are captured by value, so the step doesn't depend on this function's
    // variables. The application is looked up there again, as it may have quit meanwhile.
    onMain([pid, chosen] {
        const std::optional<RunningApp> app = workspace().application(pid);
        if (!app)
            return;
        if (!chosen) {
            workspace().activate(pid);
            return;
        }
        WindowInfo window = *chosen;
        window.owner = pid;
        window.select(*app, false, [] {});
    });
}

} // namespace

// Decides from the passed values alone and reads no process itself, which is why browserOf() adds
// the pid afterwards. A "type" switch marks a helper process of the browser, such as
// "--type=renderer"; leaving those out keeps the main process.
std::optional<ChromiumBrowser> ChromiumBrowser::identify(const QString& executable, const QStringList& arguments,
    const QMap<QString, QString>& environment, const QString& workingFolder, const QString& home)
{
    const Build* build = buildOf(executable);
    if (!build || arguments.isEmpty() || hasSwitch(arguments, QStringLiteral("type")))
        return std::nullopt;
    // A browser of another home folder (another test, a sandbox of another user);
    // a packaged browser's home inside ours (a snap's) is still ours.
    const QString browserHome = environment.value(QStringLiteral("HOME"));
    // With the home "/home/a", a browser whose HOME is "/home/a/snap/x" passes and one with
    // "/tmp/test" does not. If either home is unknown, the process is left out.
    if (browserHome.isEmpty() || home.isEmpty() || !within(browserHome, home))
        return std::nullopt;

    ChromiumBrowser browser;
    browser.name = QString::fromUtf8(build->name);
    const std::optional<QString> userData = switchValue(arguments, QStringLiteral("user-data-dir"));
    if (userData && !userData->isEmpty()) {
        browser.profile = QDir::isAbsolutePath(*userData)
            ? QDir::cleanPath(*userData)
            : QDir::cleanPath(workingFolder + QLatin1Char('/') + *userData);
        if (!QDir::isAbsolutePath(browser.profile))
            return std::nullopt; // relative, and the working folder unknown
    } else {
        // Uses the browser's own environment, since this process may have other values. The first
        // one set wins; with neither, HOME "/home/a" and the entry "chromium" give
        // "/home/a/.config/chromium".
        QString config = environment.value(QStringLiteral("CHROME_CONFIG_HOME"));
        if (config.isEmpty())
            config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
        if (config.isEmpty())
            config = browserHome + QStringLiteral("/.config");
        browser.profile = QDir::cleanPath(config + QLatin1Char('/') + QString::fromUtf8(build->config));
    }
    return browser;
}

QList<ChromiumBrowser> DevToolsTabs::running()
{
    const QString ours = home();
    QList<std::pair<qint32, ChromiumBrowser>> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        // /proc also has folders that are no processes, such as "sys"; their names don't parse as
        // a number.
        const qint32 pid = entry.toInt(&number);
        if (!number || pid <= 0)
            continue;
        if (std::optional<ChromiumBrowser> browser = browserOf(pid, ours))
            found.append({ pid, *browser });
    }
    // The folder names come sorted as text, with "10" before "9". Sorting by number makes the
    // process with the lowest pid stand for its profile below.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<ChromiumBrowser> browsers;
    QStringList profiles;
    for (const auto& [pid, browser] : found) {
        // One browser process per profile; a second one hands its start over to it.
        if (profiles.contains(browser.profile))
            continue;
        profiles.append(browser.profile);
        browsers.append(browser);
    }
    return browsers;
}

QString DevToolsTabs::enableHint(const QString& browser)
{
    return browser
        + QStringLiteral(" läuft ohne Debugging-Port: mit --remote-debugging-port=0 und einem eigenen Profilordner "
                         "(--user-data-dir=…) starten, dann lassen sich seine Tabs hier durchsuchen.");
}

QList<Record> DevToolsTabs::list()
{
    const QList<ChromiumBrowser> browsers = running();
    if (browsers.isEmpty())
        throw Failure(QStringLiteral("Google Chrome ist nicht geöffnet."));
    BlockingWait waiting;
    // One time limit for all browsers together: a slow first one leaves less for those after it.
    const QDeadlineTimer deadline(timeoutSeconds * 1000);
    const auto network = makeNetwork();
    QList<Record> tabs;
    // Tells "no browser has an endpoint" from "an endpoint has no tabs": the second returns an
    // empty list without an error.
    bool served = false;
    QString withoutEndpoint;
    eachEndpoint(browsers, *network, deadline, withoutEndpoint, [&](const ChromiumBrowser&, Endpoint& endpoint) {
        served = true;
        tabs += endpoint.pages();
        return true;
    });
    // The name is set here: there was at least one browser and none was served, so eachEndpoint()
    // noted the first.
    if (!served)
        throw Failure(enableHint(withoutEndpoint));
    return tabs;
}

void DevToolsTabs::select(const Record& tab)
{
    // Looks for the browsers and their tabs afresh, because the record can be from an earlier
    // listing and names no process or port.
    const QList<ChromiumBrowser> browsers = running();
    if (browsers.isEmpty())
        throw Failure(
            (tab.info.isEmpty() ? QStringLiteral("Google Chrome") : tab.info) + QStringLiteral(" ist nicht geöffnet."));
    BlockingWait waiting;
    const QDeadlineTimer deadline(timeoutSeconds * 1000);
    const auto network = makeNetwork();
    bool served = false;
    bool shown = false;
    QString withoutEndpoint;
    eachEndpoint(
        browsers, *network, deadline, withoutEndpoint, [&](const ChromiumBrowser& browser, Endpoint& endpoint) {
            served = true;
            for (const Record& page : endpoint.pages()) {
                if (page.id != tab.id)
                    continue;
                // The same target with another address is another page by now.
                if (page.sub != tab.sub || !endpoint.activate(page.id))
                    throw Failure(tabChanged());
                // Comes after the activation, since the window takes its title from the active
                // tab. The title is the one just read, as the record's may be out of date.
                raiseWindow(browser.pid, page.title, deadline);
                shown = true;
                return false;
            }
            // The tab is not in this browser, so the visit goes on with the next one.
            return true;
        });
    // The missing endpoint is reported first: the text about a changed tab applies only once some
    // browser could be asked and none had the id.
    if (!served)
        throw Failure(enableHint(withoutEndpoint));
    if (!shown)
        throw Failure(tabChanged());
}
