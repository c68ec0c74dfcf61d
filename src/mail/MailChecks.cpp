// The self-check group of the Mail inbox's filters and reset, with the settings of
// one script plug-in and its run in the plug-in worker, on the test folder and
// suite of the isolated checks.
#include "base/Defaults.h"
#include "mail/MailInbox.h"
#include "plugins/PluginInfo.h"
#include "plugins/ScriptHost.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

#include <QFile>

namespace selfcheck {

namespace {

MailHeader header(const char* account, const char* subject, const char* from, double time, bool unread)
{
    MailHeader item;
    item.account = QString::fromUtf8(account);
    item.subject = QString::fromUtf8(subject);
    item.from = QString::fromUtf8(from);
    item.id = QString::fromUtf8(account) + QStringLiteral("-1@example.org");
    item.time = time;
    item.unread = unread;
    return item;
}

void mailAndPreferencesTests(Run& run)
{
    MailInbox inbox;
    inbox.setSnapshot({ {}, { header("a", "Termin", "T", 1.0, true), header("b", "Review", "Team", 2.0, false) } });
    const QList<MailHeader> all = inbox.visible(QString());
    ENSURE(!all.isEmpty() && all.first().account == QStringLiteral("b"));
    ENSURE(inbox.visible(QStringLiteral("term")).size() == 1);
    inbox.setUnreadOnly(true);
    const QList<MailHeader> unread = inbox.visible(QString());
    ENSURE(unread.size() == 1);
    const std::optional<QString> link = unread.first().link();
    ENSURE(!link || link->startsWith(QStringLiteral("message:")));
    inbox.setAccount(QStringLiteral("b"));
    ENSURE(inbox.visible(QString()).isEmpty());
    inbox.clear();
    ENSURE(inbox.snapshot().items.isEmpty() && inbox.account().isEmpty());

    const QByteArray manifest
        = R"({"api":2,"id":"prefcheck","name":"Example","commands":["test"],"settings":[{"key":"lang","title":"Sprache","type":"choice","choices":["DE","EN"],"defaultValue":"DE"}]})";
    PluginInfo plugin = PluginInfo::decode(manifest);
    plugin.revision = PluginInfo::digest(manifest);
    PluginSetting::validate(plugin);
    ENSURE(plugin.configurable());
    ENSURE(plugin.values(*run.suite).value(QStringLiteral("lang")) == QStringLiteral("DE"));
    run.suite->setStringMap(plugin.settingsKey(), { { QStringLiteral("lang"), QStringLiteral("EN") } });
    ENSURE((plugin.values(*run.suite) == QMap<QString, QString> { { QStringLiteral("lang"), QStringLiteral("EN") } }));

    plugin.dir = run.folder;
    QFile script(run.folder + QStringLiteral("/main.js"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || script.write("const plugin=definePlugin({run:({settings})=>settings.lang})") < 0 || !script.flush())
        throw Failure(QStringLiteral("main.js konnte nicht geschrieben werden: ") + script.errorString());
    script.close();
    ENSURE(ScriptHost::run(plugin, QStringLiteral("test"), QString(), *run.suite) == QStringLiteral("EN"));

    plugin.settings->append(plugin.settings->first());
    bool refused = false;
    try {
        PluginSetting::validate(plugin);
    } catch (const Failure&) {
        refused = true;
    }
    ENSURE_MSG(refused, QStringLiteral("Duplicate settings"));

    say({ QStringLiteral("Mail · multiple accounts, filtering and reset · plugin preferences, validation and JS "
                         "worker OK") });
}
const Group mailAndPreferences("DockAndPlugins", mailAndPreferencesTests);

} // namespace

} // namespace selfcheck
