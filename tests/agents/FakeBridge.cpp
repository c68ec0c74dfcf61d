#include "FakeBridge.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// Numbers its calls per method with directories (made atomically, so that
// concurrent calls never share a number).
const QByteArray bridgeScript = R"(import fs from "node:fs";
const home = process.env.HOME;
const method = process.argv[2] ?? "";
const options = JSON.parse(fs.readFileSync(0, "utf8") || "{}");
fs.mkdirSync(home + "/bridge-calls", { recursive: true });
let index = 0;
for (;; ++index) {
  try { fs.mkdirSync(`${home}/bridge-calls/${method}-${index}`); break; } catch {}
}
const dir = `${home}/bridge-calls/${method}-${index}`;
fs.writeFileSync(dir + "/argv.json", JSON.stringify(process.argv));
fs.writeFileSync(dir + "/options.json", JSON.stringify(options));
const all = JSON.parse(fs.readFileSync(home + "/bridge-replies.json", "utf8"));
const answers = all[method] ?? [{ error: "Unbekannte Methode: " + method }];
const answer = answers[Math.min(index, answers.length - 1)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
if (answer.holdUntil) while (!fs.existsSync(`${home}/release-${answer.holdUntil}`)) await sleep(20);
if (answer.error) {
  process.stderr.write(answer.error + "\n");
  fs.writeFileSync(dir + "/done", "");
  process.exit(1);
}
process.stdout.write(JSON.stringify(answer.reply ?? null));
fs.writeFileSync(dir + "/done", "");
)";

} // namespace

FakeBridge::FakeBridge(const TestEnv& env)
    : env_(env)
    , oldResources_(qgetenv("DELVANE_RESOURCES"))
{
    env.write(QStringLiteral("fake-resources/bridge.mjs"), bridgeScript);
    qputenv("DELVANE_RESOURCES", env.path(QStringLiteral("fake-resources")).toLocal8Bit());
    store();
}

FakeBridge::~FakeBridge()
{
    if (oldResources_.isNull())
        qunsetenv("DELVANE_RESOURCES");
    else
        qputenv("DELVANE_RESOURCES", oldResources_);
}

void FakeBridge::answer(const QString& method, const QList<Answer>& answers)
{
    QJsonArray list;
    for (const Answer& a : answers) {
        QJsonObject entry { { "reply", a.reply } };
        if (!a.error.isEmpty())
            entry["error"] = a.error;
        if (!a.holdUntil.isEmpty())
            entry["holdUntil"] = a.holdUntil;
        list.append(entry);
    }
    replies_[method] = list;
    store();
}

void FakeBridge::release(const QString& name) const
{
    env_.write(QStringLiteral("release-") + name, "");
}

QList<QJsonObject> FakeBridge::calls(const QString& method) const
{
    QList<QJsonObject> list;
    for (int i = 0; started(method, i); ++i) {
        QFile file(env_.path(QStringLiteral("bridge-calls/%1-%2/options.json").arg(method).arg(i)));
        list.append(file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject());
    }
    return list;
}

bool FakeBridge::finished(const QString& method, int index) const
{
    return QFile::exists(env_.path(QStringLiteral("bridge-calls/%1-%2/done").arg(method).arg(index)));
}

bool FakeBridge::started(const QString& method, int index) const
{
    return QFile::exists(env_.path(QStringLiteral("bridge-calls/%1-%2/options.json").arg(method).arg(index)));
}

void FakeBridge::store() const
{
    env_.write(QStringLiteral("bridge-replies.json"), QJsonDocument(replies_).toJson());
}
