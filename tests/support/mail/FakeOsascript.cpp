/*
 * Puts an "osascript" into the test's home that hands its arguments to a Node.js script, and makes
 * the real automation backend start it. The two sides exchange data through files in that home:
 * mail.json is written here, while the draft and the process id are only read.
 */
#include "support/mail/FakeOsascript.h"

#include "platform/Automation.h"
#include "platform/real/SystemAutomation.h"

#include <QFile>
#include <QJsonDocument>

FakeOsascript::FakeOsascript(const TestEnv& env)
    : env_(env)
{
    const QByteArray script = QByteArrayLiteral(DELVANE_SOURCE_DIR) + "/tests/support/mail/fake-osascript.js";
    // `exec` lets node take over the shell's process id, and the quoted "$@" keeps arguments with
    // blanks whole.
    env_.write(QStringLiteral("bin/osascript"), "#!/bin/sh\nexec node '" + script + "' \"$@\"\n", true);
    setMail({});
    installAutomation(std::make_unique<SystemAutomation>(env_.path(QStringLiteral("bin/osascript"))));
}

void FakeOsascript::setMail(const QJsonObject& mail)
{
    env_.write(QStringLiteral("mail.json"), QJsonDocument(mail).toJson());
}

QJsonObject FakeOsascript::outgoing() const
{
    QFile file(env_.path(QStringLiteral("mail-outgoing.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

qint64 FakeOsascript::lastPid() const
{
    QFile file(env_.path(QStringLiteral("osascript.pid")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}
