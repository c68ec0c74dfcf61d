// The Secret Service backend when the keyring is locked: gnome-keyring asks for
// its password through the desktop's prompter (a real window on the test's X
// server), and the test answers it with XTest keys, once declining, once unlocking.
#include "base/Failure.h"
#include "base/Subprocess.h"
#include "platform/Platform.h"
#include "platform/Secret.h"
#include "support/SecretServiceSession.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"

#include <QThread>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <future>

namespace {
QString call(const QString& account)
{
    try {
        return secret(account);
    } catch (const Failure& failure) {
        return "!" + failure.message();
    }
}

// The prompter's dialog once it is shown and has the keyboard.
class Prompts {
public:
    Prompts()
        : c_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Prompts() { xcb_disconnect(c_); }

    bool waitForFocusedPrompt(double seconds)
    {
        for (int i = 0; i < seconds * 50; ++i) {
            const xcb_window_t active = value(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
            if (active && instance(active) == "gcr-prompter")
                return true;
            QThread::msleep(20);
        }
        return false;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }
    uint32_t value(xcb_window_t window, const char* name, xcb_atom_t type)
    {
        auto* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, atom(name), type, 0, 1), nullptr);
        uint32_t result = 0;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            result = *static_cast<uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return result;
    }
    QByteArray instance(xcb_window_t window)
    {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        QByteArray result;
        if (reply && reply->format == 8)
            result = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)));
        std::free(reply);
        return result;
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
};

bool lockKeyring()
{
    SubprocessOptions lock;
    lock.program = "/usr/bin/dbus-send";
    lock.arguments = { "--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/collection/login" };
    lock.timeoutSeconds = 10;
    return Subprocess::run(lock).succeeded();
}
} // namespace

TEST(KeychainPrompt, ADeclinedUnlockPromptGivesAReasonAndAnAnsweredOneTheValue)
{
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    // The prompter the bus starts inherits this: GTK without the accessibility bus.
    qputenv("NO_AT_BRIDGE", "1");
    SecretServiceSession session;
    ASSERT_TRUE(session.start()) << session.problem().toStdString();
    TestEnv env;
    platform().setBackend(Backend::Real);
    ASSERT_EQ(call("gemini"), "");
    secret("gemini", QString("geheim"));
    ASSERT_TRUE(lockKeyring());

    Prompts prompts;
    XTestClient keys;
    auto reading = std::async(std::launch::async, [] { return call("gemini"); });
    ASSERT_TRUE(prompts.waitForFocusedPrompt(20)) << "no unlock prompt appeared";
    keys.chord({}, XK_Escape);
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reading.get(), "!Zugriff auf den Schlüsselbund abgelehnt");

    // Answered with the keyring's password, the same read gives the value.
    reading = std::async(std::launch::async, [] { return call("gemini"); });
    ASSERT_TRUE(prompts.waitForFocusedPrompt(20)) << "no second unlock prompt appeared";
    for (char ch : QByteArray("test-password"))
        keys.chord({}, xcb_keysym_t(ch)); // these characters are their own keysyms
    keys.chord({}, XK_Return);
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reading.get(), "geheim");
    platform().setBackend(Backend::Sim);
    qunsetenv("NO_AT_BRIDGE");
}
