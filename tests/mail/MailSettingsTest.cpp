// The options of the "email" plug-in on this machine: the accounts of the local
// mail folder, their switches, the failure and the inbox button.
#include "panel/PanelFixture.h"
#include "views/Screens.h"

#include "mail/MailInbox.h"
#include "mail/MailPrefs.h"
#include "panel/views/EmbeddedViews.h"
#include "platform/Automation.h"
#include "platform/real/SystemAutomation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

class MailSettingsTest : public PanelTest {
protected:
    MailSettingsTest()
    {
        installAutomation(std::make_unique<SystemAutomation>(env.path("no-osascript")));
        TestRegistry::activate(TestRegistry::plugin("email", { "email" }, 1));
        for (const char* box : { "Privat/INBOX", "Arbeit/INBOX" })
            for (const char* sub : { "/cur", "/new", "/tmp" })
                QDir().mkpath(env.path(QStringLiteral("Mail/") + box + sub));
        env.write("Mail/Privat/INBOX/new/1.a", "Delivered-To: ich@example.org\r\nSubject: Hallo\r\n\r\n");
        view.reset(EmbeddedViews::settings(QStringLiteral("email"), m(), nullptr));
        view->resize(600, 420);
        view->show();
        drainEvents();
    }
    ~MailSettingsTest() override { view.reset(); }

    QAbstractButton* button(const char* name) { return view->findChild<QAbstractButton*>(QString::fromLatin1(name)); }
    QStringList switches()
    {
        QStringList list;
        for (QCheckBox* box : view->findChildren<QCheckBox*>())
            list << box->text() + (box->isChecked() ? " [x]" : " [ ]");
        return list;
    }

    // Typed as keys, then Return.
    static void type(QWidget* field, const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
    }

    std::unique_ptr<QWidget> view;
};

TEST_F(MailSettingsTest, RefreshSelectAndOpenTheInbox)
{
    ASSERT_NE(view->findChild<QLineEdit*>("mailFolder"), nullptr) << "without a Mail script the folder is set here";
    EXPECT_FALSE(button("openInbox")->isEnabled()) << "no account selected";
    EXPECT_TRUE(switches().isEmpty());

    button("refreshAccounts")->click();
    ASSERT_TRUE(waitUntil([&] { return switches().size() == 2; }, 30));
    EXPECT_EQ(switches(), (QStringList { "Arbeit ·  [ ]", "Privat · ich@example.org [ ]" }));
    EXPECT_EQ(static_cast<QAbstractButton*>(button("refreshAccounts"))->text(), "Konten aktualisieren");

    view->findChild<QCheckBox*>("Privat")->click();
    EXPECT_EQ(MailPrefs::mailAccounts.value(), QStringList { "Privat" });
    ASSERT_TRUE(waitUntil([&] { return button("openInbox")->isEnabled(); }));
    saveScreenshot(*view);
    for (const char* name : { "addAccount", "refreshAccounts", "openInbox" })
        EXPECT_GE(button(name)->width(), button(name)->sizeHint().width()) << name << " shows its whole title";
    button("openInbox")->click();
    EXPECT_EQ(m().route(), "email");
    ASSERT_TRUE(waitUntil([&] { return !m().mail->busy(); }, 30));
    EXPECT_EQ(m().mail->snapshot().items.size(), 1) << "the page loaded";
}

TEST_F(MailSettingsTest, AFolderThatIsNotThereShowsInOrange)
{
    auto* folder = view->findChild<QLineEdit*>("mailFolder");
    folder->selectAll();
    type(folder, env.path("Fehlt"));
    auto* issue = view->findChild<QLabel*>("mailIssue");
    ASSERT_TRUE(waitUntil([&] { return issue->isVisible(); }, 30));
    EXPECT_EQ(issue->text(), "Der Mail-Ordner „" + env.path("Fehlt") + "“ wurde nicht gefunden.");
    EXPECT_EQ(MailPrefs::mailFolder.value(), env.path("Fehlt"));
    saveScreenshot(*view);
}

} // namespace
