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
#include "support/XProbe.h"
#include "support/XTestClient.h"

#include <QThread>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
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

// Whether the prompter's dialog is shown and has the keyboard within `seconds`.
bool waitForFocusedPrompt(XProbe& probe, double seconds)
{
    for (int i = 0; i < seconds * 50; ++i) {
        const xcb_window_t active = probe.active();
        if (active && probe.instance(active) == "gcr-prompter")
            return true;
        QThread::msleep(20);
    }
    return false;
}

// Gives the focused prompt `answer` until the read ends: a loaded machine may
// show the prompter's window before its field takes keys, and the keys sent
// then are lost, so the answer is given again while the prompt still asks.
bool answerUntilRead(std::future<QString>& reading, XProbe& prompts, const std::function<void()>& answer)
{
    for (int attempt = 0; attempt < 12; ++attempt) {
        answer();
        if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return true;
        if (!waitForFocusedPrompt(prompts, 1))
            break; // no longer asking: the keyring is still deriving its key
    }
    return reading.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
}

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
    TestEnv env;
    X11Session x11;
    ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
    // The prompter the bus starts inherits this: GTK without the accessibility bus.
    qputenv("NO_AT_BRIDGE", "1");
    SecretServiceSession session;
    ASSERT_TRUE(session.start()) << session.problem().toStdString();
    platform().setBackend(Backend::Real);
    ASSERT_EQ(call("gemini"), "");
    secret("gemini", QString("geheim"));
    ASSERT_TRUE(lockKeyring());

    XProbe prompts;
    XTestClient keys;
    auto reading = std::async(std::launch::async, [] { return call("gemini"); });
    ASSERT_TRUE(waitForFocusedPrompt(prompts, 60)) << "no unlock prompt appeared";
    // The keyring answers once the prompter is done, which on a busy machine takes
    // more than a moment (the unlock derives its key from the password).
    ASSERT_TRUE(answerUntilRead(reading, prompts, [&] { keys.chord({}, XK_Escape); }));
    EXPECT_EQ(reading.get(), "!Zugriff auf den Schlüsselbund abgelehnt");

    // Answered with the keyring's password, the same read gives the value.
    reading = std::async(std::launch::async, [] { return call("gemini"); });
    ASSERT_TRUE(waitForFocusedPrompt(prompts, 60)) << "no second unlock prompt appeared";
    const bool read = answerUntilRead(reading, prompts, [&] {
        // Whatever part of an earlier try reached the field goes first.
        keys.chord({ XK_Control_L }, XK_a);
        keys.chord({}, XK_BackSpace);
        for (char ch : QByteArray("test-password"))
            keys.chord({}, xcb_keysym_t(ch)); // these characters are their own keysyms
        keys.chord({}, XK_Return);
    });
    if (!read) {
        // The prompter still asks (a key it missed): declined, the read ends.
        keys.chord({}, XK_Escape);
        FAIL() << "the answered prompt did not give the value: " << reading.get().toStdString();
    }
    EXPECT_EQ(reading.get(), "geheim");
    platform().setBackend(Backend::Sim);
    qunsetenv("NO_AT_BRIDGE");
}
