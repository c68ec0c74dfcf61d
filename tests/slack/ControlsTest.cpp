// The token entry: pasting, the refusals before anything is checked, a token that
// is checked and stored, and answers that come back too late to count.
#include "SlackFixture.h"

#include "base/Failure.h"
#include "panel/views/Controls.h"
#include "slack/SlackControls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Runs the token entry against callbacks instead of the real clipboard, token check and keychain.
// A test sets the clipboard or a refusal, acts on the entry, and then reads the feedback, the
// tokens that reached the check and the token that was written. Saving first refuses unusable text
// on the spot; otherwise the answer arrives later, so tests wait for the checking flag to fall
// before they look at the result.
class Controls : public SlackTest {
protected:
    // The callbacks are in place before the entry is built, so it cannot reach the real ones. They
    // read the members at call time, which lets a test change clipboard or refusal afterwards.
    Controls()
    {
        connection().clipboard = [this] { return clipboard; };
        connection().validate = [this](const QString& token) -> QString {
            // Noted before a refusal is thrown, so refused tokens are listed too.
            validated << token;
            if (!refusal.isEmpty())
                throw Failure(refusal);
            return QStringLiteral("Token gültig für mira.");
        };
        connection().writeKey = [this](const QString& token) { written = token; };
        connection().readKey = [] { return QString(); };
        entry = std::make_unique<SlackControls>(m());
    }

    SlackConnection& connection() { return *m().slack; }
    QString feedback() const { return entry->feedback->text(); }

    // No value stands for a clipboard without text.
    std::optional<QString> clipboard;
    QString refusal;
    QStringList validated;
    QString written;
    // Declared last and so destroyed first, while the members used by the callbacks still exist.
    std::unique_ptr<SlackControls> entry;
};

TEST_F(Controls, PastingTrimsTheTokenAndAnEmptyClipboardSaysSo)
{
    EXPECT_EQ(entry->field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(feedback(), "Der Token bleibt verdeckt und wird im Schlüsselbund gespeichert.");
    entry->pasteToken();
    EXPECT_EQ(feedback(), "Kein Text verfügbar. Token erneut kopieren und ⌘ V drücken.");
    clipboard = QStringLiteral("  xoxp-1-2-abc\n");
    entry->pasteButton->click();
    EXPECT_EQ(entry->field->text(), "xoxp-1-2-abc");
    // The two leading blanks and the line break are gone before counting: "xoxp-1-2-abc" has 12
    // characters.
    EXPECT_EQ(feedback(), "12 Zeichen · Noch nicht gespeichert");
    EXPECT_TRUE(entry->saveButton->isEnabled());
}

TEST_F(Controls, BlanksAreRefusedBeforeAnythingIsChecked)
{
    EXPECT_FALSE(entry->saveButton->isEnabled());
    // The Return key gets to saving although the button is disabled, so saving itself has to
    // refuse an empty field.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(entry->field, &enter);
    EXPECT_EQ(feedback(), "Bitte nur den Token ohne Leerzeichen oder Zeilenumbrüche einfügen.");
    entry->field->setText(QStringLiteral("xoxp-1 2"));
    entry->save();
    EXPECT_EQ(feedback(), "Bitte nur den Token ohne Leerzeichen oder Zeilenumbrüche einfügen.");
    // Gives a check started by mistake the chance to run and be noted before the lists are looked
    // at.
    drainEvents();
    EXPECT_TRUE(validated.isEmpty());
    EXPECT_TRUE(written.isEmpty());
}

TEST_F(Controls, ACheckedTokenIsStoredAndLeavesTheField)
{
    // The page matters: after a successful save the set-up page gives way to the inbox, while the
    // settings page stays.
    showPage("slackSetup");
    entry->field->setText(QStringLiteral("xoxp-1-2-abc"));
    entry->save();
    EXPECT_TRUE(entry->checking);
    EXPECT_FALSE(entry->field->isEnabled());
    EXPECT_EQ(feedback(), "Prüfe den neuen Token bei Slack …");
    ASSERT_TRUE(waitUntil([&] { return !entry->checking; }));
    EXPECT_EQ(written, "xoxp-1-2-abc");
    EXPECT_EQ(entry->field->text(), "");
    EXPECT_FALSE(entry->saveButton->isEnabled());
    EXPECT_EQ(feedback(), "Geprüft und im Schlüsselbund gespeichert.");
    EXPECT_EQ(m().slackStatus(), "Token gültig für mira.");
    EXPECT_EQ(m().route(), "slack") << "from the set-up page to the inbox";
    EXPECT_EQ(connection().sessionKey, std::optional<QString>("xoxp-1-2-abc"));
}

// The reason from the check goes to the status, and the entry's own line says that nothing
// changed. The refused text stays in the field so that it can be corrected.
TEST_F(Controls, ARefusedTokenKeepsTheOldEntry)
{
    refusal = QStringLiteral("Slack meldet: invalid_auth");
    entry->field->setText(QStringLiteral("xoxp-falsch"));
    entry->save();
    ASSERT_TRUE(waitUntil([&] { return !entry->checking; }));
    EXPECT_EQ(feedback(), "Nicht gespeichert. Der bisherige Eintrag bleibt erhalten.");
    EXPECT_EQ(m().slackStatus(), "Slack meldet: invalid_auth");
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(entry->field->text(), "xoxp-falsch");
    EXPECT_TRUE(entry->field->isEnabled());
}

// The answer belongs to "xoxp-1-2-abc", but the field now holds "xoxp-anders" with its 11
// characters. Storing either would be wrong: the first is no longer wanted, the second was never
// checked.
TEST_F(Controls, EditingDuringTheCheckDiscardsItsAnswer)
{
    entry->field->setText(QStringLiteral("xoxp-1-2-abc"));
    entry->save();
    // The field is disabled while checking; a paste through code still edits it.
    entry->field->setText(QStringLiteral("xoxp-anders"));
    ASSERT_TRUE(waitUntil([&] { return !entry->checking; }));
    // The flag may fall before the old answer is in, so remaining events run before the test
    // checks that nothing was written.
    drainEvents();
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(entry->field->isEnabled());
    EXPECT_EQ(feedback(), "11 Zeichen · Noch nicht gespeichert");
}

// Same save as from the set-up page, but the route must not change, so the user is not taken away
// from the settings.
TEST_F(Controls, OnTheSettingsPageTheStoredTokenStaysThere)
{
    showPage("pluginSettings", "slack");
    entry->field->setText(QStringLiteral("xoxp-1-2-abc"));
    entry->save();
    ASSERT_TRUE(waitUntil([&] { return !entry->checking; }));
    EXPECT_EQ(written, "xoxp-1-2-abc");
    EXPECT_EQ(m().route(), "pluginSettings");
}

} // namespace
