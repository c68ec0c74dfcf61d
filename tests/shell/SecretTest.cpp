#include "platform/Secret.h"
#include "base/Failure.h"
#include "platform/Keychain.h"
#include "platform/Platform.h"
#include "platform/real/SecretServiceKeychain.h"
#include "platform/sim/SimKeychain.h"
#include "support/SecretServiceSession.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {
// Outcome of one call: the returned text, or "!" + the failure's message.
QString call(const QString& account, std::optional<QString> value = std::nullopt)
{
    try {
        return secret(account, value);
    } catch (const Failure& failure) {
        return "!" + failure.message();
    }
}

// The behaviour every keychain backend must show through secret().
void commonTable()
{
    EXPECT_EQ(call("gemini"), ""); // never stored: empty, no error
    EXPECT_EQ(call("gemini", "erster"), "");
    EXPECT_EQ(call("gemini", "zweiter"), ""); // replaces, one item
    EXPECT_EQ(call("gemini"), "zweiter");
    EXPECT_EQ(call("slack"), ""); // accounts are apart
    EXPECT_EQ(call("slack", "xoxp-äöü-€-😀"), "");
    EXPECT_EQ(call("slack"), "xoxp-äöü-€-😀"); // non-ASCII reads back unchanged
    EXPECT_EQ(call("gemini", ""), ""); // empty value deletes
    EXPECT_EQ(call("gemini"), "");
    EXPECT_EQ(call("gemini", ""), ""); // deleting nothing is no error
    EXPECT_EQ(call("slack"), "xoxp-äöü-€-😀");
    // A NUL character is refused, not cut, and the stored value stays.
    EXPECT_EQ(call("slack", QStringLiteral("xoxp-") + QChar(0) + QStringLiteral("geheim")),
        "!Der Wert enthält ein Nullzeichen und wird nicht im Schlüsselbund gespeichert.");
    EXPECT_EQ(call("slack"), "xoxp-äöü-€-😀");
}
} // namespace

TEST(Secret, SimTable)
{
    TestEnv env;
    commonTable();
    EXPECT_EQ(simKeychain().itemCount(), 1);
}

TEST(Secret, SimStatusTexts)
{
    TestEnv env;
    using Op = SimKeychain::Operation;
    SimKeychain& sim = simKeychain();
    struct Case {
        Op operation;
        int status;
        std::optional<QString> value;
        QString expected;
    } cases[] = {
        { Op::Copy, Keychain::userCanceled, std::nullopt, "!Zugriff auf den Schlüsselbund abgelehnt" },
        { Op::Copy, Keychain::authFailed, std::nullopt, "!Zugriff auf den Schlüsselbund abgelehnt" },
        { Op::Copy, Keychain::interactionNotAllowed, std::nullopt, "!Zugriff auf den Schlüsselbund abgelehnt" },
        { Op::Copy, -25291, std::nullopt, "!Kein Zugriff auf den Schlüsselbund (-25291)" },
        { Op::Update, -61, QString("wert"), "!Schlüsselbund-Fehler -61" },
        { Op::Add, -25299, QString("wert"), "!Schlüsselbund-Fehler -25299" },
        { Op::Remove, -25291, QString(""), "" },
    };
    for (const Case& c : cases) {
        sim.failNext(c.operation, c.status);
        EXPECT_EQ(call("gemini", c.value), c.expected) << c.status;
    }
    EXPECT_EQ(sim.itemCount(), 0); // failed stores left nothing behind

    sim.setCancelReads(true);
    EXPECT_EQ(call("gemini"), "!Zugriff auf den Schlüsselbund abgelehnt");
    sim.setCancelReads(false);

    call("gemini", "x");
    sim.setCopyWithoutData(true);
    EXPECT_EQ(call("gemini"), "!Kein Zugriff auf den Schlüsselbund (0)");
}

TEST(Secret, SecretServiceTable)
{
    TestEnv env;
    SecretServiceSession session;
    if (!session.start())
        GTEST_FAIL() << session.problem().toStdString();
    platform().setBackend(Backend::Real);
    ASSERT_NE(dynamic_cast<SecretServiceKeychain*>(&keychain()), nullptr);
    commonTable();
}
