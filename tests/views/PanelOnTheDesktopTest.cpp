// The launcher on a real X display (Xvfb with openbox, no compositor), started as
// the program starts it and driven through XTest: what the user sees and where
// the keys go, read back from the X server and from the launcher's reports.
#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XProbe.h"
#include "support/XTestClient.h"
#include "support/dock/DockProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The launcher in a helper process, with its reports (see helper/keyhelper.cc).
class Launcher {
public:
    Launcher(const TestEnv& env, const X11Session& x11)
    {
        // Nothing of the machine's desktop reaches it: every XDG folder is the test's.
        program_.start(env, x11.display(), QStringLiteral(DELVANE_KEY_HELPER), {}, "launcher.log");
    }

    // A field of the last report.
    QString field(const QString& name) const { return program_.field(name); }
    bool waitFor(const QString& name, const QString& value, double seconds = 20) const
    {
        return waitUntil([&] { return field(name) == value; }, seconds);
    }
    // The launcher is up, its panel shows and its search field has the keys.
    bool ready() const
    {
        return waitUntil(
            [&] { return field("focus") == QStringLiteral("search") && field("panel") == QStringLiteral("shown"); },
            30);
    }
    xcb_window_t panel() const { return xcb_window_t(field("panelid").toULong()); }
    QString last() const
    {
        QStringList parts;
        for (const char* name : { "query", "focus", "control", "window", "route", "panel" })
            parts << QString::fromLatin1(name) + "=" + field(QString::fromLatin1(name));
        return parts.join(QStringLiteral("  "));
    }

private:
    DockProgram program_;
};

QRect rectOf(const QString& text)
{
    const QStringList parts = text.section(QLatin1Char(' '), 0, 0).split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

// Types a text of plain characters on the US layout Xvfb starts with.
void type(XTestClient& keys, const QString& text)
{
    for (const QChar c : text) {
        const char ch = c.toLatin1();
        if (ch >= 'A' && ch <= 'Z')
            keys.chord({ XK_Shift_L }, xcb_keysym_t(XK_a + (ch - 'A')));
        else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            keys.chord({}, xcb_keysym_t(ch));
        else if (ch == '/')
            keys.chord({}, XK_slash);
        else if (ch == '.')
            keys.chord({}, XK_period);
        else if (ch == '-')
            keys.chord({}, XK_minus);
        else if (ch == '_')
            keys.chord({ XK_Shift_L }, XK_minus);
        else if (ch == ' ')
            keys.chord({}, XK_space);
        else
            ADD_FAILURE() << "no key for " << ch;
    }
}

// The panel shortcut of that choice, as XTest presses it (⌥ is Alt, ⌃ Super, ⌘ Ctrl).
void pressShortcut(XTestClient& keys, int index)
{
    switch (index) {
    case 0:
        keys.chord({ XK_Alt_L }, XK_space);
        break;
    case 1:
        keys.chord({ XK_Super_L, XK_Alt_L }, XK_k);
        break;
    case 2:
        keys.chord({ XK_Control_L, XK_Shift_L }, XK_space);
        break;
    case 3:
        keys.chord({ XK_Alt_L }, XK_k);
        break;
    default:
        keys.chord({ XK_Control_L }, XK_space);
        break;
    }
}

// What the X server shows, read on a connection of the test's own.
class Screen {
public:
    Screen()
        : c_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Screen() { xcb_disconnect(c_); }

    // The top-level windows bottom to top (the window manager's frames).
    std::vector<xcb_window_t> stacking()
    {
        std::vector<xcb_window_t> order;
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            order.assign(children, children + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
        return order;
    }
    // The managed window with this title, or 0.
    xcb_window_t titled(const QString& title)
    {
        for (xcb_window_t window : clients())
            if (name(window) == title)
                return window;
        return 0;
    }
    // The frame of a client: the child of the root that holds it.
    xcb_window_t frame(xcb_window_t window)
    {
        xcb_window_t current = window;
        while (current) {
            auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, current), nullptr);
            const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
            std::free(tree);
            if (parent == root_ || parent == XCB_NONE)
                return current;
            current = parent;
        }
        return 0;
    }
    // Where a window lies in the stacking order from the bottom, -1 when nowhere.
    int level(xcb_window_t window)
    {
        const std::vector<xcb_window_t> order = stacking();
        const xcb_window_t top = frame(window);
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == top)
                return int(i);
        return -1;
    }
    // The top-level window at a point of the screen (the topmost that is mapped there).
    xcb_window_t at(const QPoint& point)
    {
        const std::vector<xcb_window_t> order = stacking();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            auto* attributes = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, *it), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, *it), nullptr);
            const QRect rect = geometry ? QRect(geometry->x, geometry->y, geometry->width, geometry->height) : QRect();
            std::free(geometry);
            if (rect.contains(point))
                return *it;
        }
        return 0;
    }
    // The window that has the keyboard (a top-level window, or a window inside one).
    xcb_window_t focus()
    {
        auto* reply = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        const xcb_window_t window = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        return window;
    }
    // Whether the keyboard is in that top-level window: typed keys reach it.
    bool typesInto(xcb_window_t window)
    {
        const xcb_window_t now = focus();
        return now != XCB_NONE && now != XCB_INPUT_FOCUS_POINTER_ROOT && frame(now) == frame(window);
    }
    xcb_window_t active()
    {
        const std::vector<uint32_t> value = cardinals(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return value.empty() ? 0 : value.front();
    }
    // The pixels of a part of the screen.
    QImage grab(const QRect& rect)
    {
        auto* reply = xcb_get_image_reply(c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(rect.x()), int16_t(rect.y()),
                uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
            nullptr);
        if (!reply)
            return {};
        QImage image(xcb_get_image_data(reply), rect.width(), rect.height(), QImage::Format_RGB32);
        QImage copy = image.copy();
        std::free(reply);
        return copy;
    }
    // The pixels once the part has been drawn: looks a tenth of a second apart agree.
    QImage settled(const QRect& rect)
    {
        QImage last = grab(rect);
        QElapsedTimer since;
        since.start();
        waitUntil(
            [&] {
                if (since.elapsed() < 100)
                    return false;
                QImage now = grab(rect);
                const bool same = now == last;
                last = std::move(now);
                since.restart();
                return same;
            },
            10);
        return last;
    }
    // Paints the desktop behind every window one plain colour.
    void paintDesktop(uint32_t rgb)
    {
        xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
        sync();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    std::vector<uint32_t> cardinals(xcb_window_t window, const char* name, xcb_atom_t type)
    {
        auto* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, atom(name), type, 0, 4096), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    std::vector<uint32_t> clients() { return cardinals(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW); }
    QString name(xcb_window_t window)
    {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024), nullptr);
        QString text;
        if (reply && reply->format == 8)
            text = QString::fromUtf8(
                static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return text;
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
};

// The launcher's panel shows with its search field focused, and the X server
// gives it the keys the test types.
bool readyForKeys(const Launcher& launcher, Screen& screen)
{
    return launcher.ready() && waitUntil([&] { return screen.typesInto(launcher.panel()); }, 15);
}

// The whole screen as the X server shows it, saved under build/screenshots.
void saveScreen(Screen& screen, const QString& name)
{
    QDir().mkpath(QStringLiteral(DELVANE_BUILD_DIR "/screenshots"));
    screen.grab(QRect(0, 0, 1280, 1024))
        .save(QStringLiteral(DELVANE_BUILD_DIR "/screenshots/PanelOnTheDesktop-") + name + QStringLiteral(".png"));
}

// Installs a plug-in the program ships, as the store does.
void install(const TestEnv& env, const QString& id)
{
    installFromCatalogue(env, id + QStringLiteral(".delvane"));
}

// The dark pixels (no channel above 90) in the four squares of `corner` pixels at
// the corners of `shot`: black where a pixel inside a rounded shape was left clear
// on a desktop without a compositor.
int darkCornerPixels(const QImage& shot, int corner)
{
    int dark = 0;
    for (const QPoint origin : { QPoint(0, 0), QPoint(shot.width() - corner, 0), QPoint(0, shot.height() - corner),
             QPoint(shot.width() - corner, shot.height() - corner) })
        for (int y = 0; y < corner; ++y)
            for (int x = 0; x < corner; ++x) {
                const QColor pixel = shot.pixelColor(origin + QPoint(x, y));
                if (std::max({ pixel.red(), pixel.green(), pixel.blue() }) < 90)
                    ++dark;
            }
    return dark;
}

class PanelOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x11.start()) << x11.problem().toStdString(); }

    TestEnv env;
    X11Session x11;
};

// Typing after the panel shows again replaces the last query instead of adding to it.
TEST_F(PanelOnTheDesktop, AReopenedPanelReplacesTheLastQuery)
{
    Launcher launcher(env, x11);
    Screen screen;
    ASSERT_TRUE(readyForKeys(launcher, screen)) << launcher.last().toStdString();
    const int shortcut = launcher.field("shortcut").toInt();

    XTestClient keys;
    type(keys, QStringLiteral("notizen"));
    ASSERT_TRUE(launcher.waitFor("query", "notizen")) << launcher.last().toStdString();
    pressShortcut(keys, shortcut);
    ASSERT_TRUE(launcher.waitFor("panel", "hidden")) << launcher.last().toStdString();
    pressShortcut(keys, shortcut);
    ASSERT_TRUE(readyForKeys(launcher, screen)) << launcher.last().toStdString();
    type(keys, QStringLiteral("rechner"));
    EXPECT_TRUE(launcher.waitFor("query", "rechner", 10)) << launcher.last().toStdString();
}

// "Datei auswählen" opens the open dialog above the panel, which floats above every
// other window; the path typed into it is the file the page then shows.
TEST_F(PanelOnTheDesktop, TheOpenDialogShowsAboveThePanelAndTakesATypedPath)
{
    install(env, QStringLiteral("files"));
    env.write("Unterlagen/brief.txt", "Sehr geehrte");
    Launcher launcher(env, x11);
    Screen screen;
    ASSERT_TRUE(readyForKeys(launcher, screen)) << launcher.last().toStdString();

    XTestClient keys;
    type(keys, QStringLiteral("/datei"));
    ASSERT_TRUE(launcher.waitFor("query", "/datei")) << launcher.last().toStdString();
    keys.chord({}, XK_Return);
    ASSERT_TRUE(launcher.waitFor("route", "datei")) << launcher.last().toStdString();
    // The first row, "Datei auswählen": a Return that came before the page listed
    // its rows finds none and does nothing, so it is pressed until the dialog shows.
    xcb_window_t dialog = 0;
    const auto shown = [&] { return (dialog = screen.titled(QStringLiteral("Datei auswählen"))) != 0; };
    for (int press = 0; press < 10 && !shown(); ++press) {
        keys.chord({}, XK_Return);
        waitUntil(shown, 3);
    }
    ASSERT_NE(dialog, 0u) << "no dialog titled \"Datei auswählen\"; " << launcher.last().toStdString();
    const auto panel = xcb_window_t(launcher.field("panelid").toULong());
    ASSERT_NE(panel, 0u);
    EXPECT_TRUE(waitUntil([&] { return screen.level(dialog) > screen.level(panel); }, 10))
        << "dialog at " << screen.level(dialog) << ", panel at " << screen.level(panel);
    EXPECT_TRUE(waitUntil([&] { return screen.active() == dialog; }, 10)) << "the dialog has the keyboard";
    // What shows in the middle of the dialog is the dialog.
    EXPECT_TRUE(waitUntil([&] { return launcher.field("title") == QStringLiteral("Datei auswählen"); }, 10))
        << launcher.last().toStdString();
    saveScreen(screen, QStringLiteral("openDialog"));
    const QRect frame = rectOf(launcher.field("rect"));
    if (frame.isValid()) {
        EXPECT_EQ(screen.at(frame.center()), screen.frame(dialog));
    }

    type(keys, env.path("Unterlagen/brief.txt"));
    ASSERT_TRUE(launcher.waitFor("text", env.path("Unterlagen/brief.txt"), 10))
        << "typed: " << launcher.field("text").toStdString() << "; " << launcher.last().toStdString();
    keys.chord({}, XK_Return);
    EXPECT_TRUE(launcher.waitFor("file", env.path("Unterlagen/brief.txt"), 15)) << launcher.last().toStdString();
    // Closed, the dialog gives the keyboard back to the panel.
    EXPECT_TRUE(launcher.waitFor("focus", "search", 10)) << launcher.last().toStdString();
    EXPECT_TRUE(waitUntil([&] { return screen.typesInto(panel); }, 10));
}

// After the alert of a process closes, the panel has the keyboard again and the
// next key lands in its search field.
TEST_F(PanelOnTheDesktop, TheKeyboardReturnsToTheSearchFieldAfterAnAlert)
{
    install(env, QStringLiteral("monitor"));
    // A program with a window of its own: the panel itself is none of the session's
    // applications.
    SubprocessOptions other;
    other.program = QStringLiteral(DELVANE_WINDOW_HELPER);
    other.arguments = QStringList { QStringLiteral("Fensterprobe"), QStringLiteral("300x200") };
    other.environment = env.programEnvironment({ "DISPLAY=" + x11.display() });
    other.input = other.output = other.error = SubprocessOptions::Stream::Null;
    other.timeoutSeconds = 120;
    Subprocess window(other);
    window.start();
    Launcher launcher(env, x11);
    Screen screen;
    ASSERT_TRUE(readyForKeys(launcher, screen)) << launcher.last().toStdString();

    XTestClient keys;
    type(keys, QStringLiteral("/system"));
    ASSERT_TRUE(launcher.waitFor("query", "/system")) << launcher.last().toStdString();
    keys.chord({}, XK_Return);
    ASSERT_TRUE(launcher.waitFor("route", "system")) << launcher.last().toStdString();
    ASSERT_TRUE(waitUntil([&] { return launcher.field("rows").toInt() > 0; }, 20)) << launcher.last().toStdString();
    keys.chord({}, XK_Return);
    ASSERT_TRUE(launcher.waitFor("window", "processAlert")) << launcher.last().toStdString();
    keys.chord({}, XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return launcher.field("window") != QStringLiteral("processAlert"); }, 10));
    EXPECT_TRUE(launcher.waitFor("focus", "search", 10)) << launcher.last().toStdString();
    ASSERT_TRUE(waitUntil([&] { return screen.typesInto(launcher.panel()); }, 10)) << "the panel has the keyboard";
    type(keys, QStringLiteral("x"));
    EXPECT_TRUE(launcher.waitFor("query", "x", 10)) << launcher.last().toStdString();
}

// The settings page is used from the keyboard alone: Tab takes every control in
// the order they stand, the focused one shows it, the space bar presses it and the
// arrows move along the tabs.
TEST_F(PanelOnTheDesktop, TheSettingsPageWorksFromTheKeyboard)
{
    Launcher launcher(env, x11);
    Screen screen;
    ASSERT_TRUE(readyForKeys(launcher, screen)) << launcher.last().toStdString();
    XTestClient keys;
    keys.chord({ XK_Control_L }, XK_comma);
    ASSERT_TRUE(launcher.waitFor("route", "settings")) << launcher.last().toStdString();

    // The hidden search field lets the keyboard go; the first Tab reaches the page.
    EXPECT_TRUE(launcher.waitFor("control", "-", 10)) << launcher.last().toStdString();
    keys.chord({}, XK_Tab);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QString now = launcher.field("control");
            return now != QStringLiteral("-") && !now.startsWith(QStringLiteral("SearchBox"));
        },
        10))
        << "the hidden search field keeps the keyboard: " << launcher.last().toStdString();
    struct Stop {
        QString control;
        QRect rect;
    };
    QList<Stop> stops;
    auto tab = [&](xcb_keysym_t key = XK_Tab) {
        const QString before = launcher.field("control");
        keys.chord({}, key);
        return waitUntil([&] { return launcher.field("control") != before; }, 5);
    };
    const QString first = launcher.field("control");
    for (int i = 0; i < 40; ++i) {
        stops.append({ launcher.field("control"), rectOf(launcher.field("rect")) });
        ASSERT_TRUE(tab()) << "Tab stays on " << stops.last().control.toStdString();
        if (launcher.field("control") == first)
            break;
    }
    ASSERT_EQ(launcher.field("control"), first) << "Tab does not come round";
    QStringList order;
    for (const Stop& stop : stops)
        order << stop.control;
    for (const char* wanted :
        { "PlainButton:Allgemein:on", "PlainButton:Bilder:off", "QCheckBox:CLI-Verlauf und Entwürfe lokal behalten:off",
            "QComboBox:Globales Tastenkürzel", "QPushButton:Delvane beenden" })
        EXPECT_TRUE(order.contains(QString::fromUtf8(wanted)))
            << wanted << " not in " << order.join(" > ").toStdString();
    // From the top left to the bottom right: a row at a time, along each row.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QPoint a = stops[i - 1].rect.center(), b = stops[i].rect.center();
        const bool sameRow = std::abs(a.y() - b.y()) <= 4;
        EXPECT_TRUE(sameRow ? b.x() > a.x() : b.y() > a.y())
            << stops[i - 1].control.toStdString() << " before " << stops[i].control.toStdString();
    }
    // Each control looks otherwise while it has the keyboard than once it has
    // passed it on: once round again, each drawn both ways.
    for (const Stop& stop : stops) {
        ASSERT_EQ(launcher.field("control"), stop.control);
        const QImage focused = screen.settled(stop.rect);
        if (stop.control == QStringLiteral("PlainButton:Allgemein:on"))
            saveScreen(screen, QStringLiteral("settingsFocus"));
        ASSERT_TRUE(tab());
        EXPECT_NE(focused, screen.settled(stop.rect)) << stop.control.toStdString() << " shows no focus";
    }

    // The space bar switches the box; the arrows walk along the tabs, the space bar picks one.
    while (launcher.field("control") != QStringLiteral("QCheckBox:CLI-Verlauf und Entwürfe lokal behalten:off")) {
        const QString before = launcher.field("control");
        keys.chord({}, XK_Tab);
        ASSERT_TRUE(waitUntil([&] { return launcher.field("control") != before; }, 5));
    }
    keys.chord({}, XK_space);
    EXPECT_TRUE(launcher.waitFor("control", "QCheckBox:CLI-Verlauf und Entwürfe lokal behalten:on", 5));
    keys.chord({ XK_Shift_L }, XK_Tab);
    ASSERT_TRUE(launcher.waitFor("control", "PlainButton:Bilder:off", 5)) << launcher.last().toStdString();
    keys.chord({}, XK_Left);
    ASSERT_TRUE(launcher.waitFor("control", "PlainButton:Dateien:off", 5)) << launcher.last().toStdString();
    keys.chord({}, XK_space);
    EXPECT_TRUE(launcher.waitFor("tab", "Dateien", 5)) << launcher.last().toStdString();
}

// A toast card on a desktop without a compositor: its corners show the desktop
// behind it or the card's face, never the black of pixels drawn clear.
TEST_F(PanelOnTheDesktop, AToastCardHasNoBlackCornersWithoutACompositor)
{
    // A settings file that cannot be read: the launch puts it aside and says so.
    env.write(".config/Delvane/local.delvane.json", "{ kaputt");
    Screen screen;
    const uint32_t green = 0x2e8b57;
    screen.paintDesktop(green);
    Launcher launcher(env, x11);
    ASSERT_TRUE(waitUntil([&] { return rectOf(launcher.field("card")).isValid(); }, 30))
        << launcher.last().toStdString();
    const QRect card = rectOf(launcher.field("card"));
    // The card is drawn once it is mapped; its face is there when its middle is not the desktop.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage middle = screen.grab(QRect(card.center(), QSize(1, 1)));
            return !middle.isNull() && (middle.pixel(0, 0) & 0xffffff) != green;
        },
        10));
    const QImage shot = screen.grab(card);
    ASSERT_FALSE(shot.isNull());
    saveScreen(screen, QStringLiteral("toastCard"));
    EXPECT_EQ(darkCornerPixels(shot, 24), 0) << "dark pixels in the corners of the card";

    // The card's text ends where the file was put: its end is never cut off.
    QStringList aside;
    for (QDirIterator it(env.path(".config/Delvane"), { "local.delvane.json.defekt-*" }, QDir::Files); it.hasNext();)
        aside << QFileInfo(it.next()).fileName();
    ASSERT_EQ(aside.size(), 1);
    const QString info = launcher.field("card").section(QLatin1Char(' '), 1);
    EXPECT_TRUE(info.endsWith(aside.first())) << info.toStdString();
}

} // namespace

// The launcher on a desktop without a compositor: inside its rounded shape every
// pixel is the plate's, none the black of a pixel left clear.
TEST_F(PanelOnTheDesktop, ThePanelHasNoBlackCornersWithoutACompositor)
{
    Screen screen;
    const uint32_t green = 0x2e8b57;
    screen.paintDesktop(green);
    Launcher launcher(env, x11);
    ASSERT_TRUE(readyForKeys(launcher, screen)) << launcher.last().toStdString();
    XProbe probe;
    const QRect panel = probe.clientRect(xcb_window_t(launcher.field("panelid").toULong()));
    ASSERT_TRUE(panel.isValid());
    const QImage shot = screen.settled(panel);
    ASSERT_FALSE(shot.isNull());
    saveScreen(screen, QStringLiteral("panelCorners"));
    EXPECT_EQ(darkCornerPixels(shot, 32), 0) << "dark pixels in the corners of the panel";
}

TEST(KeysOnTheDesktop, TabNeverTakesTheTypingOutOfTheSearchField)
{
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    Launcher launcher(env, x11);
    ASSERT_TRUE(launcher.waitFor(QStringLiteral("focus"), QStringLiteral("search"), 30))
        << "the launcher never had its search field focused; " << launcher.last().toStdString();

    XTestClient keys;
    keys.chord({}, XK_Tab);
    keys.chord({}, XK_x);
    EXPECT_TRUE(launcher.waitFor(QStringLiteral("query"), QStringLiteral("x"))) << launcher.last().toStdString();

    keys.chord({ XK_Shift_L }, XK_Tab);
    keys.chord({}, XK_y);
    EXPECT_TRUE(launcher.waitFor(QStringLiteral("query"), QStringLiteral("xy"))) << launcher.last().toStdString();
    EXPECT_EQ(launcher.field(QStringLiteral("focus")), QStringLiteral("search"));
}
