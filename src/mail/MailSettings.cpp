// The options of the "email" plug-in: adding an account, refreshing the account
// list, one switch per account, the last failure, the inbox and, where mail is
// read from the local mail folder, that folder.
#include "mail/MailBridge.h"
#include "mail/MailInbox.h"
#include "mail/MailPrefs.h"
#include "panel/Model.h"
#include "panel/ViewNames.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/SettingsForm.h"
#include "platform/Automation.h"
#include "plugins/views/PluginSections.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

const QString mailSettings = declareView("MailSettings");

class MailSettings : public QWidget {
public:
    MailSettings(Model& model, QWidget* parent)
        : QWidget(parent)
        , m_(model)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        QWidget* section = PluginSections::group(QStringLiteral("Apple Mail · Konten"), this);
        column->addWidget(section);
        QLayout* body = section->layout();

        body->addWidget(
            secondaryText(QStringLiteral("Unter Internetaccounts ein Konto hinzufügen und „Mail“ einschalten. Danach "
                                         "hier die Liste aktualisieren und die gewünschten Konten auswählen."),
                section));

        auto* buttons = new QWidget(section);
        auto* line = new QHBoxLayout(buttons);
        line->setContentsMargins(0, 0, 0, 0);
        ProminentButton* add = PluginSections::borderedButton(QStringLiteral("Konto hinzufügen ↗"), buttons);
        add->setObjectName(QStringLiteral("addAccount"));
        connect(add, &QAbstractButton::clicked, this, [] { MailBridge::add(); });
        line->addWidget(add);
        refresh_ = PluginSections::borderedButton(QStringLiteral("Konten aktualisieren"), buttons);
        refresh_->setObjectName(QStringLiteral("refreshAccounts"));
        connect(refresh_, &QAbstractButton::clicked, this, [this] { m_.mail->load(m_, true, std::nullopt); });
        line->addWidget(refresh_);
        line->addStretch(1);
        body->addWidget(buttons);

        // Without a Mail script the accounts are the folders of the local mail folder.
        if (!automation().available()) {
            QLineEdit* folder = boundTextField(MailPrefs::mailFolder, section);
            folder->setObjectName(QStringLiteral("mailFolder"));
            connect(folder, &QLineEdit::editingFinished, this, [this] { m_.mail->load(m_, true, std::nullopt); });
            body->addWidget(formRow(MailPrefs::mailFolder, folder, section));
        }

        accounts_ = new QWidget(section);
        accountList_ = new QVBoxLayout(accounts_);
        accountList_->setContentsMargins(0, 0, 0, 0);
        body->addWidget(accounts_);

        issue_ = new QLabel(section);
        issue_->setObjectName(QStringLiteral("mailIssue"));
        issue_->setWordWrap(true);
        QPalette orange = issue_->palette();
        orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
        issue_->setPalette(orange);
        body->addWidget(issue_);

        inbox_ = PluginSections::borderedButton(QStringLiteral("Posteingang öffnen"), section);
        inbox_->setObjectName(QStringLiteral("openInbox"));
        connect(inbox_, &QAbstractButton::clicked, this, [this] { m_.go(QStringLiteral("email")); });
        body->addWidget(leadingRow(inbox_, section));

        body->addWidget(captionText(QStringLiteral("Nur Betreff, Absender, Lesestatus und Datum werden auf Abruf "
                                                   "geladen. Entwürfe öffnest und versendest du in Mail."),
            section));

        PluginSections::follow(this, m_, { MailPrefs::mailAccounts.key }, [this] { refreshView(); });
    }

private:
    void refreshView()
    {
        MailInbox& mail = *m_.mail;
        const bool busy = mail.busy();
        refresh_->setText(busy ? QStringLiteral("Lädt …") : QStringLiteral("Konten aktualisieren"));
        refresh_->setEnabled(!busy);
        const QStringList selected = MailPrefs::mailAccounts.value();
        inbox_->setEnabled(!busy && !selected.isEmpty());
        issue_->setText(mail.issue());
        issue_->setVisible(!mail.issue().isEmpty());

        const QList<MailIdentity> accounts = mail.snapshot().accounts;
        if (accounts != shown_) {
            shown_ = accounts;
            while (QLayoutItem* item = accountList_->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            for (const MailIdentity& account : accounts) {
                auto* toggle = new QCheckBox(
                    account.name + QStringLiteral(" · ") + account.addresses.join(QStringLiteral(", ")), accounts_);
                toggle->setObjectName(account.id);
                const QString id = account.id;
                connect(toggle, &QCheckBox::clicked, this, [this, id](bool on) { m_.mail->select(id, on); });
                accountList_->addWidget(toggle);
            }
        }
        for (int i = 0; i < accountList_->count(); ++i) {
            if (auto* toggle = qobject_cast<QCheckBox*>(accountList_->itemAt(i)->widget())) {
                const QSignalBlocker quiet(toggle);
                toggle->setChecked(selected.contains(toggle->objectName()));
            }
        }
    }

    Model& m_;
    ProminentButton* refresh_ = nullptr;
    ProminentButton* inbox_ = nullptr;
    QWidget* accounts_ = nullptr;
    QVBoxLayout* accountList_ = nullptr;
    QLabel* issue_ = nullptr;
    QList<MailIdentity> shown_;
};

const Registration mailSettingsViews([] {
    EmbeddedViews::provide(mailSettings,
        [](Model& m, const QString&, QWidget* parent) -> QWidget* { return new MailSettings(m, parent); });
    EmbeddedViews::provideSettings(QStringLiteral("email"), [](Model& m, const QString&, QWidget* parent) {
        return EmbeddedViews::make(mailSettings, m, QString(), parent);
    });
});

} // namespace
