// A keystroke as the user sees it: from the key the X server receives to the
// panel's pixels on screen. This program starts a private Xvfb with openbox, the
// real program in a home folder of its own (10,000 applications among its desktop
// entries and 10,000 files in its search folder), and beside it a plain Qt window
// (a line edit over a 9-row list that filters 20,000 names on every key: this
// program again, with --peer). It types the same words into each with XTest and
// watches each window's DAMAGE: a key's time is from the key sent to the last
// rectangle the window draws for it before the panel's file search may start
// (80 ms: it waits 85 ms for the typing to pause, and its rows land later); the
// first rectangle and the last one at all (the window quiet again for 150 ms: the
// file rows on screen) are printed beside it. Nothing of this runs in the measured
// processes. Keys are split into the first letter (the start page gives way to
// results), the emptied query (back to the start page) and the keys in between; at
// scale 1 and 2 each figure is judged against the plain window's, and the program
// fails when a target is missed.
//
//   bench_keystroke                  both scales, three passes of the words each
//   bench_keystroke --passes N
//   bench_keystroke --scale 1|2
//   bench_keystroke --start-up       the start-up alone
//   bench_keystroke --switches       words of one letter: every key a page switch
//   bench_keystroke --shots DIR      also save each window, "rech" typed, as a PNG in DIR
//   bench_keystroke --beside PROGRAM also measure another build of the program (its
//                                    Delvane launcher) in the same run, keystrokes
//                                    and start-up, to compare two builds under the
//                                    same load; no verdicts
//   bench_keystroke --peer NAMES     the plain window over the names (one a line)
//   bench_keystroke --peer-tray      a bare window with a tray icon
//
// Then the start-up, five times each beside a bare Qt window with a tray icon:
// this program owns the X tray's selection, and a start lasts until the program
// asks it to dock its icon; the resident memory and the shared libraries mapped
// once the program has stood idle for two seconds, and whether it started Node
// meanwhile. A build given with --beside is started in the same turns, for
// figures before and after a change; it gets no verdict.

#include "../Verdict.h"
#include "support/X11Session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringListModel>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double frameMs = 1000.0 / 60;
constexpr int quietMs = 150;
// Rectangles up to this long after the key are its redraw; the file search, which
// waits 85 ms for the typing to pause, draws after it.
constexpr double redrawMs = 80;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---- the plain window ----------------------------------------------------------

int peerMain(int argc, char** argv, const QString& namesFile)
{
    QApplication application(argc, argv);
    QFile file(namesFile);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QStringList names = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QWidget window;
    window.setWindowTitle(QStringLiteral("peer"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* list = new QListView(&window);
    auto* model = new QStringListModel(&window);
    list->setModel(model);
    layout->addWidget(field);
    layout->addWidget(list);
    const auto filter = [&names, model](const QString& text) {
        QStringList shown;
        for (const QString& name : names) {
            if (text.isEmpty() || name.contains(text, Qt::CaseInsensitive))
                shown << name;
            if (shown.size() == 9)
                break;
        }
        model->setStringList(shown);
    };
    QObject::connect(field, &QLineEdit::textChanged, &window, filter);
    filter(QString());
    window.resize(760, 480);
    window.show();
    return application.exec();
}

int trayPeerMain(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(400, 300);
    window.show();
    QPixmap picture(22, 22);
    picture.fill(Qt::darkGray);
    QSystemTrayIcon icon { QIcon(picture) };
    icon.show();
    return application.exec();
}

// ---- the fixture ------------------------------------------------------------------

const char* const appWords[] = { "Terminal", "Mail", "Kalkulator", "Kalender", "Texteditor", "Dateien", "Browser",
    "Musik", "Fotos", "Notizen", "Rechner", "Karten", "Bilder", "Uhr", "Wetter", "Kontakte" };
const char* const fileWords[] = { "notiz", "rechnung", "bericht", "protokoll", "entwurf", "foto", "budget", "vertrag",
    "angebot", "skizze", "planung", "liste" };
const char* const extensions[] = { ".txt", ".md", ".pdf", ".png", ".odt", ".csv", ".json", ".sh" };
constexpr int apps = 10000;
constexpr int files = 10000;

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The home folder, the empty system data folder and the peer's names; false when
// a file could not be written.
bool makeFixture(const QString& root)
{
    const QString applications = root + "/home/.local/share/applications";
    QDir().mkpath(applications);
    QDir().mkpath(root + "/share");
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStringList names;
    for (int i = 0; i < apps; ++i) {
        const QString name = QStringLiteral("%1 %2").arg(QLatin1String(appWords[i % 16])).arg(i);
        names << name;
        const QByteArray entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true %2\n"
                                                "Icon=utilities-terminal\nCategories=Utility;\n")
                                     .arg(name)
                                     .arg(i)
                                     .toUtf8();
        if (!write(applications + QStringLiteral("/app-%1.desktop").arg(i), entry))
            return false;
    }
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/home/projects/ordner-%1").arg(i / 200);
        if (i % 200 == 0)
            QDir().mkpath(folder);
        const QString name = QStringLiteral("%1-%2%3")
                                 .arg(QLatin1String(fileWords[i % 12]))
                                 .arg(i)
                                 .arg(QLatin1String(extensions[i % 8]));
        names << name;
        if (!write(folder + "/" + name, QByteArray()))
            return false;
    }
    return write(root + "/names.txt", names.join('\n').toUtf8());
}

QProcessEnvironment environmentFor(const QString& root, int scale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = root + "/home";
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    environment.insert("XDG_STATE_HOME", home + "/.local/state");
    environment.insert("XDG_DATA_DIRS", root + "/share");
    environment.insert("XDG_CONFIG_DIRS", root + "/share");
    environment.insert("XDG_RUNTIME_DIR", root + "/run");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("QT_SCALE_FACTOR", QString::number(scale));
    return environment;
}

// ---- the probe --------------------------------------------------------------------

struct Key {
    xcb_keysym_t symbol;
    enum Kind { First, Between, Emptied } kind;
};

// Only page switches: words of one letter (--switches).
bool switchesOnly = false;

// The words typed, each letter by letter and then taken back key by key.
std::vector<Key> script()
{
    std::vector<Key> keys;
    const std::vector<const char*> words = switchesOnly
        ? std::vector<const char*> { "n", "t", "r", "k", "b", "f", "g", "w", "m", "s", "p", "a" }
        : std::vector<const char*> { "notiz", "terminal", "rechnung", "kal", "bericht", "foto", "budget", "wetter" };
    for (const char* word : words) {
        const size_t length = std::strlen(word);
        for (size_t i = 0; i < length; ++i)
            keys.push_back({ xcb_keysym_t(word[i]), i == 0 ? Key::First : Key::Between });
        for (size_t i = 0; i < length; ++i)
            keys.push_back({ 0xff08 /* BackSpace */, i + 1 == length ? Key::Emptied : Key::Between });
    }
    return keys;
}

struct Timing {
    double first = -1; // ms to the first rectangle; -1: nothing drawn
    double redrawn = -1; // ms to the last rectangle of the key's redraw
    double last = -1; // ms to the last rectangle at all
    Key::Kind kind;
};

class Probe {
public:
    Probe()
        : c_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(c_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &xcb_damage_id);
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(c_, &xcb_test_id);
        if (!damage || !damage->present || !test || !test->present)
            return;
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
        symbols_ = xcb_key_symbols_alloc(c_);
        pid_ = atom("_NET_WM_PID");
        active_ = atom("_NET_ACTIVE_WINDOW");
        ok_ = true;
    }
    ~Probe()
    {
        if (symbols_)
            xcb_key_symbols_free(symbols_);
        xcb_disconnect(c_);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    bool ok() const { return ok_; }

    // The largest window on screen of the process, of at least 300 x 200 pixels.
    std::optional<xcb_window_t> windowOf(qint64 pid)
    {
        std::optional<xcb_window_t> best;
        int bestArea = 0;
        const auto consider = [&](xcb_window_t window) {
            auto* attributes = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable || cardinal(window, pid_) != pid)
                return;
            auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
            const int area = geometry && geometry->width >= 300 && geometry->height >= 200
                ? geometry->width * geometry->height
                : 0;
            free(geometry);
            if (area > bestArea) {
                bestArea = area;
                best = window;
            }
        };
        for (xcb_window_t top : children(root_)) {
            consider(top);
            for (xcb_window_t inner : children(top))
                consider(inner);
        }
        return best;
    }

    // Types the keys into `window` and times each; an empty list when a key
    // drew nothing within two seconds.
    std::vector<Timing> type(xcb_window_t window, const std::vector<Key>& keys)
    {
        focus(window);
        // The pointer rests in a corner, off both windows: no hover effects.
        xcb_test_fake_input(
            c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(width_ - 1), int16_t(height_ - 1), 0);
        const xcb_damage_damage_t damage = xcb_generate_id(c_);
        xcb_damage_create(c_, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(c_);
        std::vector<Timing> timings;
        for (const Key& key : keys) {
            quiet(window, 2000);
            const xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, key.symbol);
            if (!codes || *codes == XCB_NO_SYMBOL) {
                free(const_cast<xcb_keycode_t*>(codes));
                std::fprintf(stderr, "no key code for keysym 0x%x\n", key.symbol);
                return {};
            }
            const xcb_keycode_t code = *codes;
            free(const_cast<xcb_keycode_t*>(codes));
            xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c_);
            const Clock::time_point sent = Clock::now();
            Timing timing { -1, -1, -1, key.kind };
            Clock::time_point lastSeen = sent;
            while (true) {
                const double waited = msBetween(lastSeen, Clock::now());
                const double budget = timing.first < 0 ? 2000 - msBetween(sent, Clock::now()) : quietMs - waited;
                if (budget <= 0 || !next(window, int(budget) + 1))
                    break;
                lastSeen = Clock::now();
                if (timing.first < 0)
                    timing.first = msBetween(sent, lastSeen);
                timing.last = msBetween(sent, lastSeen);
                if (timing.last < redrawMs)
                    timing.redrawn = timing.last;
            }
            if (timing.first < 0 || timing.redrawn < 0) {
                std::fprintf(stderr, "a key drew nothing within %s\n", timing.first < 0 ? "two seconds" : "80 ms");
                xcb_damage_destroy(c_, damage);
                return {};
            }
            timings.push_back(timing);
        }
        xcb_damage_destroy(c_, damage);
        xcb_flush(c_);
        return timings;
    }

    // Takes the X tray's selection, as a panel's tray does, and announces it.
    bool ownTray()
    {
        tray_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, tray_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        opcode_ = atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_set_selection_owner(c_, tray_, selection, XCB_CURRENT_TIME);
        auto* owner = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr);
        const bool owned = owner && owner->owner == tray_;
        free(owner);
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = root_;
        message.type = atom("MANAGER");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = selection;
        message.data.data32[2] = tray_;
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
        return owned;
    }
    // Waits up to `ms` for a program to ask the tray to dock an icon.
    bool docked(int ms)
    {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                bool asked = false;
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                    asked = message->type == opcode_ && message->data.data32[1] == 0; // SYSTEM_TRAY_REQUEST_DOCK
                }
                free(event);
                if (asked)
                    return true;
            }
            const int left = int(msBetween(Clock::now(), until));
            if (left <= 0 || xcb_connection_has_error(c_))
                return false;
            pollfd fd { xcb_get_file_descriptor(c_), POLLIN, 0 };
            ::poll(&fd, 1, left);
        }
    }

    // The window's pixels as they are now.
    QImage image(xcb_window_t window)
    {
        auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        if (!geometry)
            return {};
        const int w = geometry->width, h = geometry->height;
        free(geometry);
        auto* reply = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(w), uint16_t(h), ~0u), nullptr);
        if (!reply)
            return {};
        QImage picture;
        if (xcb_get_image_data_length(reply) >= w * h * 4)
            picture = QImage(xcb_get_image_data(reply), w, h, w * 4, QImage::Format_RGB32).copy();
        free(reply);
        return picture;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }
    qint64 cardinal(xcb_window_t window, xcb_atom_t property)
    {
        auto* reply
            = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 value = -1;
        if (reply && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        free(reply);
        return value;
    }
    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        auto* reply = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
        std::vector<xcb_window_t> list;
        if (reply) {
            const xcb_window_t* first = xcb_query_tree_children(reply);
            list.assign(first, first + xcb_query_tree_children_length(reply));
        }
        free(reply);
        return list;
    }
    void focus(xcb_window_t window)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = active_;
        message.data.data32[0] = 2; // from a pager: the window manager does as asked
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char*>(&message));
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(c_);
    }
    // Waits up to `ms` for the next rectangle drawn on `window`.
    bool next(xcb_window_t window, int ms)
    {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                const bool drawn = (event->response_type & 0x7f) == damageEvent_
                    && reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable == window;
                free(event);
                if (drawn)
                    return true;
            }
            const int left = int(msBetween(Clock::now(), until));
            if (left <= 0 || xcb_connection_has_error(c_))
                return false;
            pollfd fd { xcb_get_file_descriptor(c_), POLLIN, 0 };
            ::poll(&fd, 1, left);
        }
    }
    // Waits until `window` drew nothing for the quiet time (at most `ms`).
    void quiet(xcb_window_t window, int ms)
    {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until && next(window, quietMs)) { }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    int width_ = 0, height_ = 0;
    uint8_t damageEvent_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
    xcb_atom_t pid_ = 0, active_ = 0, opcode_ = 0;
    xcb_window_t tray_ = 0;
    bool ok_ = false;
};

// ---- one window's run -----------------------------------------------------------

struct Figures {
    // The key's redraw; `drawn`: its first rectangle, `settled`: the last at all.
    bench::Samples all, first, emptied, between, drawn, settled;
    bool ok = false;
};

Figures measure(Probe& probe, xcb_window_t window, int passes, const QString& shot)
{
    const std::vector<Key> keys = script();
    Figures figures;
    // The first pass warms caches up and is not counted.
    for (int pass = 0; pass <= passes; ++pass) {
        const std::vector<Timing> timings = probe.type(window, keys);
        if (timings.empty())
            return figures;
        if (pass == 0)
            continue;
        for (const Timing& timing : timings) {
            figures.all.add(timing.redrawn);
            figures.drawn.add(timing.first);
            figures.settled.add(timing.last);
            (timing.kind == Key::First            ? figures.first
                    : timing.kind == Key::Emptied ? figures.emptied
                                                  : figures.between)
                .add(timing.redrawn);
        }
    }
    figures.ok = true;
    if (!shot.isEmpty()) {
        // What the window shows for a query, to see that it searched what it should.
        std::vector<Key> typed;
        for (const char* letter = "rech"; *letter; ++letter)
            typed.push_back({ xcb_keysym_t(*letter), Key::Between });
        probe.type(window, typed);
        if (!probe.image(window).save(shot))
            std::fprintf(stderr, "could not save %s\n", qPrintable(shot));
    }
    return figures;
}

// Starts `program`, waits for its window (reopening the real program's panel by a
// second start until it shows) and measures it.
Figures run(Probe& probe, const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
    bool reopen, int passes, const QString& shot)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "could not start %s\n", qPrintable(program));
        return {};
    }
    std::optional<xcb_window_t> window;
    const Clock::time_point start = Clock::now();
    Clock::time_point reopened = start;
    while (!window && msBetween(start, Clock::now()) < 60000 && process.state() == QProcess::Running) {
        process.waitForFinished(100);
        window = probe.windowOf(process.processId());
        if (!window && reopen && msBetween(reopened, Clock::now()) > 3000) {
            // A second start opens the running one's panel.
            QProcess second;
            second.setProcessEnvironment(environment);
            second.setStandardOutputFile(QProcess::nullDevice());
            second.setStandardErrorFile(QProcess::nullDevice());
            second.start(program, arguments);
            second.waitForFinished(10000);
            reopened = Clock::now();
        }
    }
    Figures figures;
    if (window)
        figures = measure(probe, *window, passes, shot);
    else
        std::fprintf(stderr, "%s showed no window\n", qPrintable(program));
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return figures;
}

void print(const char* label, const Figures& f)
{
    std::printf("  %-14s median %6.2f  p90 %6.2f  p99 %6.2f  max %6.2f | first letter %6.2f  emptied %6.2f | first "
                "rectangle %5.2f  last at all %6.2f | over a frame %zu of %zu\n",
        label, f.all.median(), f.all.quantile(0.9), f.all.quantile(0.99), f.all.maximum(), f.first.median(),
        f.emptied.median(), f.drawn.median(), f.settled.median(),
        size_t(std::count_if(f.all.values.begin(), f.all.values.end(), [](double v) { return v > frameMs; })),
        f.all.values.size());
}

// ---- start-up ----------------------------------------------------------------------

long statusKiB(qint64 pid, const char* key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(int(std::strlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Whether a child of the process runs Node.
bool runsNode(qint64 pid)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid && text.mid(text.indexOf('(') + 1).startsWith("node"))
            return true;
    }
    return false;
}

// The shared libraries the process has mapped.
int mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            files.insert(line.mid(slash));
    }
    return int(files.size());
}

struct Start {
    // ms to the dock request; resident MiB (of it anonymous) and shared libraries
    // after two idle seconds
    bench::Samples tray, memory, anonymous, libraries;
    bool node = false;
};

bool startOnce(Probe& probe, const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment, Start& start)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const Clock::time_point begun = Clock::now();
    process.start(program, arguments);
    const bool asked = process.waitForStarted() && probe.docked(30000);
    const double tray = msBetween(begun, Clock::now());
    if (asked) {
        QThread::msleep(2000);
        start.tray.add(tray);
        start.memory.add(double(statusKiB(process.processId(), "VmRSS")) / 1024);
        start.anonymous.add(double(statusKiB(process.processId(), "RssAnon")) / 1024);
        start.libraries.add(mappedLibraries(process.processId()));
        start.node = start.node || runsNode(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return asked;
}

void startUp(Probe& probe, const QString& root, const QString& beside, bench::Verdicts& verdicts)
{
    if (!probe.ownTray()) {
        std::fprintf(stderr, "could not take the tray's selection\n");
        return;
    }
    Start peer, panel, other;
    // Interleaved, so that the machine's load meets them alike.
    for (int i = 0; i < 5; ++i) {
        if (!startOnce(probe, QCoreApplication::applicationFilePath(), { "--peer-tray" }, environmentFor(root, 1), peer)
            || !startOnce(probe, QStringLiteral(DELVANE_PATH), {}, environmentFor(root, 1), panel)
            || (!beside.isEmpty() && !startOnce(probe, beside, {}, environmentFor(root, 1), other))) {
            std::fprintf(stderr, "a start showed no tray icon within 30 s\n");
            verdicts.value("start-up measured", 1, 0, "");
            return;
        }
    }
    std::printf("\nstart-up (5 starts each, median / max)\n");
    const auto print = [](const char* name, const Start& start) {
        std::printf("  %-14s tray icon %6.1f / %6.1f ms   idle memory %6.1f / %6.1f MiB (anonymous %5.1f)   "
                    "libraries %3.0f   Node started: %s\n",
            name, start.tray.median(), start.tray.maximum(), start.memory.median(), start.memory.maximum(),
            start.anonymous.median(), start.libraries.median(), start.node ? "yes" : "no");
    };
    print("bare window", peer);
    print("program", panel);
    if (!beside.isEmpty())
        print("other build", other);
    verdicts.value("tray icon against the bare window", panel.tray.median() / peer.tray.median(), 1.3, "x");
    verdicts.value("idle memory against the bare window", panel.memory.median() / peer.memory.median(), 1.3, "x");
    verdicts.value("Node started while idle", panel.node ? 1 : 0, 1, "");
}

int probeMain(
    int argc, char** argv, int passes, const std::vector<int>& scales, const QString& shots, const QString& beside)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir fixture(QDir::tempPath() + "/delvane-keystroke-XXXXXX");
    std::fprintf(stderr, "making the fixture ...\n");
    if (!fixture.isValid() || !makeFixture(fixture.path())) {
        std::fprintf(stderr, "could not make the fixture\n");
        return 1;
    }
    X11Session x11;
    if (!x11.start(true, 2560, 1600)) {
        std::fprintf(stderr, "no X session: %s\n", qPrintable(x11.problem()));
        return 1;
    }
    Probe probe;
    if (!probe.ok()) {
        std::fprintf(stderr, "the X server lacks DAMAGE or XTest\n");
        return 1;
    }
    std::printf(
        "Keystroke from an XTest key to the window's last DAMAGE rectangle within %.0f ms (ms; the last at all: "
        "the window quiet for %d ms after it), %d passes of %zu keys; %d applications and %d files indexed\n",
        redrawMs, quietMs, passes, script().size(), apps, files);
    bench::Verdicts verdicts;
    for (int scale : scales) {
        std::fprintf(stderr, "scale %d: the plain window ...\n", scale);
        const Figures peer = run(probe, QCoreApplication::applicationFilePath(),
            { "--peer", fixture.path() + "/names.txt" }, environmentFor(fixture.path(), scale), false, passes,
            shots.isEmpty() ? QString() : shots + QStringLiteral("/bench_keystroke_plain_%1.png").arg(scale));
        Figures other;
        if (!beside.isEmpty()) {
            std::fprintf(stderr, "scale %d: the other build ...\n", scale);
            other = run(probe, beside, {}, environmentFor(fixture.path(), scale), true, passes,
                shots.isEmpty() ? QString() : shots + QStringLiteral("/bench_keystroke_beside_%1.png").arg(scale));
            if (!other.ok) {
                std::fprintf(stderr, "scale %d: the other build could not be measured\n", scale);
                return 1;
            }
        }
        std::fprintf(stderr, "scale %d: the panel ...\n", scale);
        const Figures panel = run(probe, QStringLiteral(DELVANE_PATH), {}, environmentFor(fixture.path(), scale), true,
            passes, shots.isEmpty() ? QString() : shots + QStringLiteral("/bench_keystroke_panel_%1.png").arg(scale));
        if (!peer.ok || !panel.ok) {
            std::fprintf(stderr, "scale %d could not be measured\n", scale);
            return 1;
        }
        std::printf("\nscale %d\n", scale);
        print("plain window", peer);
        print("panel", panel);
        if (other.ok) {
            print("other build", other);
            std::printf("  %-14s median %.3f x  p99 %.3f x  first letter %.3f x  emptied %.3f x the plain window\n",
                "other build", other.all.median() / peer.all.median(),
                other.all.quantile(0.99) / peer.all.quantile(0.99), other.first.median() / peer.first.median(),
                other.emptied.median() / peer.emptied.median());
        }
        const std::string at = ", scale " + std::to_string(scale);
        verdicts.value("median against the plain window" + at, panel.all.median() / peer.all.median(), 1.1, "x");
        verdicts.value(
            "p99 against the plain window" + at, panel.all.quantile(0.99) / peer.all.quantile(0.99), 1.5, "x");
        verdicts.value("keys over a frame" + at,
            double(
                std::count_if(panel.all.values.begin(), panel.all.values.end(), [](double v) { return v > frameMs; })),
            1, "keys");
        verdicts.value(
            "first letter against the plain window" + at, panel.first.median() / peer.first.median(), 1.5, "x");
        verdicts.value(
            "emptied query against the plain window" + at, panel.emptied.median() / peer.emptied.median(), 1.5, "x");
        std::fflush(stdout);
    }
    startUp(probe, fixture.path(), beside, verdicts);
    return verdicts.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--peer-tray") == 0)
        return trayPeerMain(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--peer") == 0)
        return peerMain(argc, argv, QString::fromLocal8Bit(argv[2]));
    int passes = 3;
    std::vector<int> scales { 1, 2 };
    QString shots, beside;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--start-up") == 0)
            scales.clear();
        if (std::strcmp(argv[i], "--switches") == 0)
            switchesOnly = true;
        if (i + 1 == argc)
            break;
        if (std::strcmp(argv[i], "--passes") == 0)
            passes = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--scale") == 0)
            scales = { std::atoi(argv[++i]) };
        else if (std::strcmp(argv[i], "--shots") == 0)
            shots = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--beside") == 0)
            beside = QString::fromLocal8Bit(argv[++i]);
    }
    return probeMain(argc, argv, passes, scales, shots, beside);
}
