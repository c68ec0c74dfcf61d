#include "AgentsFixture.h"

#include <QFile>

#include <QJsonArray>

#include <QDirIterator>

namespace {

// Prints the scenario's lines as they stand; the request goes to the home folder.
const char* dialogScript = R"JS(
import { readFileSync, writeFileSync, appendFileSync } from "node:fs";
const home = process.env.HOME;
const input = readFileSync(0, "utf8");
writeFileSync(home + "/dialog-request.json", input);
// Read before the start is told: a test may write the next scenario once it sees it.
const scenario = JSON.parse(readFileSync(home + "/dialog-scenario.json", "utf8"));
appendFileSync(home + "/dialog-starts", "x");
let text = "";
for (const line of scenario.lines) text += line + "\n";
text += scenario.tail ?? "";
if (scenario.holder) {
  const { spawn } = await import("node:child_process");
  const holder = spawn("sleep", ["60"], { stdio: ["ignore", "inherit", "ignore"] });
  writeFileSync(home + "/dialog-holder", String(holder.pid));
  holder.unref();
}
process.stdout.write(text, () => {
  if (scenario.hold) setInterval(() => {}, 1000);
});
)JS";

// One fake for every agent program; the scenario says what it does.
const char* agentScript = R"JS(#!/usr/bin/env node
const { readFileSync, writeFileSync } = require("node:fs");
const { spawn } = require("node:child_process");
const { basename } = require("node:path");
const name = basename(process.argv[1]);
const home = process.env.HOME;
const scenario = JSON.parse(readFileSync(`${home}/${name}-scenario.json`, "utf8"));
if (scenario.ignoreTerm) process.on("SIGTERM", () => {});
const input = readFileSync(0, "utf8");
const call = { args: process.argv.slice(2), stdin: input, CODEX_HOME: process.env.CODEX_HOME ?? null,
  CLAUDE_CONFIG_DIR: process.env.CLAUDE_CONFIG_DIR ?? null, pid: process.pid };
if (scenario.grandchild) {
  const sleeper = spawn("sleep", ["300"], { stdio: "ignore" });
  call.grandchild = sleeper.pid;
}
writeFileSync(`${home}/${name}-call.json`, JSON.stringify(call));
let text = "";
for (const line of scenario.lines) text += line + "\n";
process.stdout.write(text, () => {
  if (scenario.hold) setInterval(() => {}, 1000);
  else process.exitCode = scenario.exit ?? 0;
});
)JS";

int statField(int pid, int field)
{
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state (0), ppid (1), pgrp (2).
    if (field >= fields.size())
        return -1;
    if (field == 0)
        return fields[0].isEmpty() ? -1 : fields[0][0];
    return fields[field].toInt();
}

} // namespace

int groupOf(int pid)
{
    return statField(pid, 2);
}

bool processRuns(int pid)
{
    const int state = statField(pid, 0);
    return state != -1 && state != 'Z';
}

bool groupAlive(int group)
{
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        bool number = false;
        const int pid = it.next().section('/', -1).toInt(&number);
        if (!number)
            continue;
        if (statField(pid, 2) == group && statField(pid, 0) != 'Z' && statField(pid, 0) != -1)
            return true;
    }
    return false;
}

FakeDialog::FakeDialog(const TestEnv& env)
    : env_(env)
    , oldResources_(qgetenv("DELVANE_RESOURCES"))
{
    env.write(QStringLiteral("resources/dialog.mjs"), dialogScript);
    // The views draw the real icons.
    QFile::link(QStringLiteral(DELVANE_BUILD_DIR "/share/delvane/icons"), env.path(QStringLiteral("resources/icons")));
    qputenv("DELVANE_RESOURCES", env.path(QStringLiteral("resources")).toLocal8Bit());
    script({});
}

FakeDialog::~FakeDialog()
{
    if (oldResources_.isNull())
        qunsetenv("DELVANE_RESOURCES");
    else
        qputenv("DELVANE_RESOURCES", oldResources_);
}

void FakeDialog::script(const QStringList& lines, const QByteArray& tail, bool hold, bool holder)
{
    QJsonObject scenario { { "lines", QJsonArray::fromStringList(lines) }, { "tail", QString::fromLatin1(tail) },
        { "hold", hold }, { "holder", holder } };
    env_.write(QStringLiteral("dialog-scenario.json"), QJsonDocument(scenario).toJson());
}

int FakeDialog::starts() const
{
    return int(readAll(env_.path(QStringLiteral("dialog-starts"))).size());
}

void installFakeAgent(const TestEnv& env, const QString& name)
{
    env.write(QStringLiteral(".local/bin/") + name, agentScript, true);
    writeScenario(env, name, {});
}

void writeScenario(const TestEnv& env, const QString& name, const AgentScenario& scenario)
{
    QJsonObject object { { "lines", QJsonArray::fromStringList(scenario.lines) }, { "exit", scenario.exit },
        { "hold", scenario.hold }, { "ignoreTerm", scenario.ignoreTerm }, { "grandchild", scenario.grandchild } };
    env.write(name + QStringLiteral("-scenario.json"), QJsonDocument(object).toJson());
}
