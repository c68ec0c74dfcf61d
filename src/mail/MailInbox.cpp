#include "mail/MailInbox.h"

#include "base/Globals.h"
#include "base/Queues.h"
#include "mail/MailPrefs.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

const QString plugin = QStringLiteral("email");

bool active()
{
    return plugins().enabled(plugin);
}

QStringList selectedIDs()
{
    return MailPrefs::mailAccounts.value();
}

} // namespace

MailInbox::MailInbox() = default;

qint64 MailInbox::limit()
{
    const PluginInfo* info = plugins().commandFor(plugin);
    if (!info)
        return 20;
    const QString text = info->values(pref()).value(QStringLiteral("limit")).trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 20;
}

void MailInbox::load(Model& model, bool accountsOnly, std::optional<QStringList> from)
{
    if (!active() || busy_)
        return;
    const QStringList selected = selectedIDs();
    const qint64 count = limit();
    const QUuid run = QUuid::createUuid();
    revision_ = run;
    busy_ = true;
    issue_.clear();
    Q_EMIT changed();
    model.announce();

    QString mode = accountsOnly ? QStringLiteral("accounts") : QStringLiteral("list");
    QStringList wanted = selected;
    if (from) {
        mode = QStringLiteral("draft");
        wanted = *from;
    }
    const bool draft = bool(from);
    QPointer<Model> owner(&model);
    inBackground(
        this, [mode, wanted, count] { return MailBridge::read(mode, wanted, count); },
        [run, draft, accountsOnly, owner](MailInbox& self, Outcome<MailSnapshot> outcome) {
            Q_EMIT self.arrived();
            if (self.revision_ != run || !active())
                return;
            self.busy_ = false;
            if (!outcome.value) {
                self.issue_ = outcome.failure;
            } else if (!draft) {
                const QStringList stored = selectedIDs();
                QList<MailHeader> items = accountsOnly ? self.snapshot_.items : outcome.value->items;
                items.removeIf([&stored](const MailHeader& header) { return !stored.contains(header.account); });
                self.snapshot_ = MailSnapshot { outcome.value->accounts, items };
                const auto& accounts = self.snapshot_.accounts;
                if (std::none_of(accounts.begin(), accounts.end(),
                        [&self](const MailIdentity& account) { return account.id == self.account_; }))
                    self.account_.clear();
            }
            Q_EMIT self.changed();
            if (owner)
                owner->announce();
        });
}

void MailInbox::select(const QString& id, bool on)
{
    QStringList stored = selectedIDs();
    stored.removeAll(id);
    if (on)
        stored.append(id);
    MailPrefs::mailAccounts.set(stored);
    if (!on)
        snapshot_.items.removeIf([&id](const MailHeader& header) { return header.account == id; });
    if (!stored.contains(account_))
        account_.clear();
    Q_EMIT changed();
}

QList<MailHeader> MailInbox::visible(const QString& query) const
{
    QList<MailHeader> list;
    for (const MailHeader& header : snapshot_.items) {
        if (!account_.isEmpty() && header.account != account_)
            continue;
        if (unreadOnly_ && !header.unread)
            continue;
        if (!query.isEmpty() && !(header.subject + QLatin1Char(' ') + header.from).contains(query, Qt::CaseInsensitive))
            continue;
        list.append(header);
    }
    std::stable_sort(
        list.begin(), list.end(), [](const MailHeader& a, const MailHeader& b) { return a.time > b.time; });
    return list;
}

void MailInbox::open(Model& model, const MailHeader& header)
{
    // A message of the local mail folder opens as its file, in the program the
    // desktop has for mail messages.
    if (header.file) {
        if (const Opened opened = workspace().openFile(*header.file); !opened) {
            model.notice = opened.problem;
            return;
        }
        appShell().hide();
        return;
    }
    const std::optional<QString> link = header.link();
    if (!link) {
        model.notice = QStringLiteral("Kein Link für diese Nachricht verfügbar.");
        return;
    }
    // Only a program that takes the link hides the panel; where none does, the
    // panel stays and says so.
    if (!workspace().openUrl(QUrl(*link))) {
        model.notice = QStringLiteral("Kein Programm öffnet diese Nachricht.");
        return;
    }
    appShell().hide();
}

QList<Row> MailInbox::messages(Model& model, const QList<MailIdentity>& accounts)
{
    QList<Row> list;
    const QLocale locale;
    for (const MailHeader& header : visible(model.query())) {
        QString name;
        for (const MailIdentity& account : accounts) {
            if (account.id == header.account) {
                name = account.name;
                break;
            }
        }
        const QDateTime received = QDateTime::fromMSecsSinceEpoch(qint64(header.time * 1000.0));
        Row line = Row::make(header.unread ? QStringLiteral("envelope.fill") : QStringLiteral("envelope.open"),
            header.subject, name + QStringLiteral(" · ") + header.from, locale.toString(received, QLocale::ShortFormat),
            [this, &model, header] { open(model, header); });
        line.status = header.unread ? QStringLiteral("working") : QString();
        list.append(line);
    }
    return list;
}

QList<Row> MailInbox::rows(Model& model)
{
    QList<MailIdentity> selected;
    for (const MailIdentity& account : snapshot_.accounts)
        if (selectedIDs().contains(account.id))
            selected.append(account);

    QList<Row> list;
    if (!issue_.isEmpty())
        list.append(Row::make(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Mail-Zugriff prüfen"), issue_,
            QStringLiteral("Erneut versuchen"), [this, &model] { load(model, false, std::nullopt); }));
    if (busy_)
        list.append(Row::make(
            QStringLiteral("hourglass"), QStringLiteral("Apple Mail wird geladen …"), QString(), QString(), {}));

    if (!model.query().isEmpty() && !selected.isEmpty()) {
        list.append(messages(model, selected));
        if (list.isEmpty())
            list.append(
                Row::make(QStringLiteral("magnifyingglass"), QStringLiteral("Kein Treffer im geladenen Posteingang"),
                    QStringLiteral("Suche leeren"), QString(), [&model] {
                        // The query's assignment resets the selection, mirrors it
                        // into the dock and starts the search.
                        model.query = QString();
                        model.selected = 0;
                    }));
        return list;
    }

    list.append(Row::make(QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("Konten verwalten"),
        selected.isEmpty() ? QStringLiteral("Konto auswählen oder eine weitere Adresse anmelden")
                           : QString::number(selected.size()) + QStringLiteral(" aktiv · Konten und Abruf anpassen"),
        QString(), [&model] {
            const PluginInfo* info = plugins().commandFor(plugin);
            if (!info)
                return;
            const QString id = info->id;
            const QString name = info->name;
            model.reset(QStringLiteral("pluginSettings"), true, std::nullopt);
            model.pageParam = id;
            model.pageTitle = name;
            model.announce();
        }));

    if (!selected.isEmpty()) {
        const auto filterTo = [this, &model](const QString& id) {
            return [this, &model, id] {
                account_ = id;
                model.selected = 0;
                Q_EMIT changed();
                model.announce();
            };
        };
        list.append(Row::make(QStringLiteral("tray.2"), QStringLiteral("Alle Posteingänge"),
            unreadOnly_ ? QStringLiteral("Nur ungelesene anzeigen") : QStringLiteral("Neueste Nachrichten zuerst"),
            account_.isEmpty() ? QStringLiteral("✓") : QString(), filterTo(QString())));
        for (const MailIdentity& account : selected)
            list.append(Row::make(QStringLiteral("tray"), account.name,
                account.inbox ? account.addresses.join(QStringLiteral(", "))
                              : QStringLiteral("Kein Posteingang gefunden"),
                (account_ == account.id ? QStringLiteral("✓ ") : QString()) + QString::number(account.unread)
                    + QStringLiteral(" neu"),
                filterTo(account.id)));
        list.append(Row::make(QStringLiteral("line.3.horizontal.decrease.circle"),
            unreadOnly_ ? QStringLiteral("Alle Nachrichten zeigen") : QStringLiteral("Nur ungelesene zeigen"),
            QStringLiteral("Im geladenen Verlauf"), QString(), [this, &model] {
                unreadOnly_ = !unreadOnly_;
                model.selected = 0;
                Q_EMIT changed();
                model.announce();
            }));
        for (const MailIdentity& account : selected) {
            if (!account_.isEmpty() && account_ != account.id)
                continue;
            for (const QString& address : account.addresses) {
                const QStringList from { account.id, address };
                list.append(Row::make(QStringLiteral("square.and.pencil"), QStringLiteral("Neue E-Mail"), address,
                    QStringLiteral("Entwurf"), [this, &model, from] { load(model, false, from); }));
            }
        }
        list.append(messages(model, selected));
    }

    list.append(Row::make(QStringLiteral("arrow.clockwise"), QStringLiteral("Aktualisieren"),
        QStringLiteral("Konten und Posteingang neu laden"), QStringLiteral("⌘ R"),
        [this, &model] { load(model, false, std::nullopt); }));
    return list;
}

void MailInbox::clear()
{
    revision_ = QUuid::createUuid();
    snapshot_ = {};
    issue_.clear();
    busy_ = false;
    account_.clear();
    unreadOnly_ = false;
    Q_EMIT changed();
}

void MailInbox::setSnapshot(MailSnapshot snapshot)
{
    snapshot_ = std::move(snapshot);
    Q_EMIT changed();
}

void MailInbox::setAccount(const QString& id)
{
    account_ = id;
    Q_EMIT changed();
}

void MailInbox::setUnreadOnly(bool on)
{
    unreadOnly_ = on;
    Q_EMIT changed();
}
