#pragma once

#include "base/Record.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

using BridgeOptions = QMap<QString, QString>;

// Calls one method of the Node.js resource scripts and returns its raw JSON output.
// Methods served by an active first-party plug-in run in "plugin-runner" with the
// plug-in's module; the rest in "bridge". Blocks: call it from background work only.
QByteArray bridgeRaw(const QString& method, const BridgeOptions& options);

// The two reply shapes: a list of records, or one text (a JSON string).
QList<Record> bridgeRecords(const QString& method, const BridgeOptions& options);
QString bridgeText(const QString& method, const BridgeOptions& options);

// The first executable Node.js of the lookup order, or empty: ~/.local/bin/node,
// then the system places (/opt/homebrew/bin, /usr/local/bin, Debian's /usr/bin).
QString nodePath();
// Replaces the system places of the lookup (tests); an empty optional restores them.
void setSystemNodePaths(std::optional<QStringList> paths);
