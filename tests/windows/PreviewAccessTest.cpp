#include "windows/PreviewAccess.h"
#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/SimWorkspace.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {
const QString settingsPane = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";

class PreviewAccessTest : public ::testing::Test {
protected:
    // Runs verify to its answer; the outcome, or empty when the completion never ran.
    std::optional<bool> verify(bool openSettings = false)
    {
        std::optional<bool> outcome;
        access.verify(openSettings, [&outcome](bool ok) { outcome = ok; });
        drainEvents();
        return outcome;
    }

    TestEnv env;
    SimScreenCapture& capture = simScreenCapture();
    SimWorkspace& ws = simWorkspace();
    PreviewAccess access;
};

TEST_F(PreviewAccessTest, ConfirmationSucceeds)
{
    int changes = 0;
    QObject::connect(&access, &PreviewAccess::changed, [&changes] { ++changes; });
    EXPECT_EQ(verify(), true);
    EXPECT_TRUE(access.verified());
    EXPECT_FALSE(access.checking());
    EXPECT_EQ(access.detail(), "Zugriff über ScreenCaptureKit bestätigt.");
    EXPECT_TRUE(access.granted());
    EXPECT_GE(changes, 2);
}

TEST_F(PreviewAccessTest, RefusalWhileThePreflightSaysYesOutweighsThePreflight)
{
    capture.setContentAnswer(-3801);
    EXPECT_EQ(verify(), false);
    EXPECT_TRUE(capture.preflight());
    EXPECT_TRUE(access.rejectedWhileGranted());
    EXPECT_FALSE(access.verified());
    EXPECT_FALSE(access.granted());
    EXPECT_EQ(access.detail(),
        "macOS verweigert Delvane den Zugriff. Prüfe den Eintrag dieser App und starte "
        "Delvane nach der Freigabe neu.");
    EXPECT_TRUE(ws.calls().isEmpty()); // the settings were not asked for

    // A refresh keeps the refusal while the preflight still says yes ...
    access.refresh();
    EXPECT_FALSE(access.granted());
    EXPECT_FALSE(access.detail().isEmpty());
    // ... a preflight that says no drops it ...
    capture.setPreflight(false);
    access.refresh();
    EXPECT_FALSE(access.rejectedWhileGranted());
    capture.setPreflight(true);
    EXPECT_TRUE(access.granted());
    // ... and so does a later successful confirmation.
    capture.setContentAnswer(-3801);
    verify();
    capture.setContentAnswer(0);
    EXPECT_EQ(verify(), true);
    EXPECT_FALSE(access.rejectedWhileGranted());
    EXPECT_TRUE(access.granted());
}

TEST_F(PreviewAccessTest, RefusalOpensTheSettingsOnlyWhenAsked)
{
    capture.setContentAnswer(-3801);
    verify(true);
    ASSERT_EQ(ws.calls().size(), 1);
    EXPECT_TRUE(ws.calls().first().endsWith(settingsPane));
    ws.clearCalls();
    capture.setContentAnswer(7);
    verify(true);
    EXPECT_TRUE(ws.calls().isEmpty());
}

TEST_F(PreviewAccessTest, OtherErrorsGiveTheRetryTextAndKeepTheState)
{
    verify();
    ASSERT_TRUE(access.verified());
    access.reject(7);
    EXPECT_EQ(access.detail(), "Vorschau derzeit nicht verfügbar (Fehler 7). Bitte erneut prüfen.");
    EXPECT_TRUE(access.verified());
    capture.setContentAnswer(-3812);
    EXPECT_EQ(verify(), false);
    EXPECT_EQ(access.detail(), "Vorschau derzeit nicht verfügbar (Fehler -3812). Bitte erneut prüfen.");
    EXPECT_TRUE(access.verified());
    EXPECT_FALSE(access.rejectedWhileGranted());
}

TEST_F(PreviewAccessTest, RefusalWhileThePreflightSaysNoIsNotRemembered)
{
    capture.setPreflight(false);
    access.reject(-3801);
    EXPECT_FALSE(access.rejectedWhileGranted());
    EXPECT_FALSE(access.granted());
}

TEST_F(PreviewAccessTest, SecondVerifyDuringTheFirstIsIgnored)
{
    capture.setContentAnswer(0, true);
    std::optional<bool> first, second;
    access.verify(false, [&first](bool ok) { first = ok; });
    EXPECT_TRUE(access.checking());
    access.verify(false, [&second](bool ok) { second = ok; });
    EXPECT_EQ(capture.contentRequests(), 1);
    capture.finishPending();
    drainEvents();
    EXPECT_EQ(first, true);
    EXPECT_FALSE(second.has_value());
    EXPECT_FALSE(access.checking());
}

TEST_F(PreviewAccessTest, RefreshClearsTheDetailButConfirmsNothing)
{
    access.reject(7);
    access.refresh();
    EXPECT_EQ(access.detail(), QString());
    EXPECT_FALSE(access.verified());
    EXPECT_TRUE(access.granted()); // the preflight says yes

    verify();
    capture.setPreflight(false);
    access.refresh();
    EXPECT_FALSE(access.verified());
    EXPECT_FALSE(access.granted());
}
} // namespace
