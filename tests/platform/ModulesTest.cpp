// The backends whose library comes as a module of its own, with the module
// missing: each fails the way its interface allows, with its reason, and none
// crashes.
#include "base/Failure.h"
#include "platform/real/PocketSphinxRecognizer.h"
#include "platform/real/PulseAudioDevices.h"
#include "platform/real/QtAudioInputs.h"
#include "platform/real/SecretServiceKeychain.h"
#include "support/Printers.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

template <class Call> QString failureOf(Call call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return QStringLiteral("(kein Fehler)");
}

TEST(MissingModules, EachBackendSaysWhyOrAnswersItsEmptyValue)
{
    TestEnv env;
    QDir().mkpath(env.path("no-modules"));
    const ScopedEnv modules("DELVANE_MODULES", env.path("no-modules").toLocal8Bit());

    PocketSphinxRecognizer speech;
    ASSERT_TRUE(speech.installed(QStringLiteral("en-US"))) << "the US-English model is not installed";
    EXPECT_EQ(failureOf([&] { speech.transcriber(QStringLiteral("en-US")); }),
        QStringLiteral(
            "Spracherkennung nicht verfügbar: Das Modul „delvane-speech“ fehlt oder lässt sich nicht laden."));

    QtAudioInput microphone;
    EXPECT_EQ(microphone.format(), std::nullopt);
    EXPECT_EQ(failureOf([&] { microphone.start([](const AudioBuffer&) {}, [] {}); }),
        QStringLiteral("Toneingabe nicht verfügbar: Das Modul „delvane-audio“ fehlt oder lässt sich nicht laden."));
    EXPECT_FALSE(microphone.running());
    microphone.stop();

    PulseAudioDevices sound;
    EXPECT_TRUE(sound.devices(false).isEmpty());
    EXPECT_EQ(sound.defaultDevice(true), std::nullopt);
    EXPECT_FALSE(sound.setDefault(false, 0));
    EXPECT_EQ(sound.level(0.05f), std::nullopt);

    SecretServiceKeychain keychain;
    std::optional<QByteArray> value = QByteArray("alt");
    EXPECT_EQ(keychain.copy("dienst", "konto", value), Keychain::notAvailable);
    EXPECT_EQ(value, std::nullopt);
    EXPECT_EQ(keychain.add("dienst", "konto", "geheim"), Keychain::notAvailable);
    EXPECT_EQ(keychain.update("dienst", "konto", "geheim"), Keychain::notAvailable);
    EXPECT_EQ(keychain.remove("dienst", "konto"), Keychain::notAvailable);
}

} // namespace
