#pragma once

#include "base/Failure.h"
#include "base/Globals.h"
#include "plugins/Plugins.h"
#include "support/Printers.h"
#include "support/TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <ostream>

// A registry on a plug-in folder inside the test's home, with the test's fresh
// standard settings store and the integrity table the build wrote.
class PluginFolder {
public:
    explicit PluginFolder(const TestEnv& env)
        : env_(env)
        , path_(env.path("Plugins"))
    {
        QDir().mkpath(path_);
        registry = std::make_unique<Plugins>(path_);
    }

    const QString& path() const { return path_; }
    QString path(const QString& relative) const { return path_ + "/" + relative; }

    // Writes one file inside the plug-in folder, making its folders.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString target = path(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(target));
        file.write(bytes);
    }

    // A plug-in folder "<folder>" with its manifest and any further files.
    void plugin(const QString& folder, const QByteArray& manifest, const QMap<QString, QByteArray>& files = {}) const
    {
        write(folder + "/plugin.json", manifest);
        for (auto it = files.begin(); it != files.end(); ++it)
            write(folder + "/" + it.key(), it.value());
    }

    // Copies a shipped catalogue entry into the plug-in folder, optionally changing
    // its manifest bytes on the way.
    void shipped(const QString& id, const std::function<QByteArray(QByteArray)>& change = nullptr) const
    {
        const QString source = resourcePath("Catalog/" + id + ".delvane");
        for (const QString& name : QDir(source).entryList(QDir::Files)) {
            QFile file(source + "/" + name);
            file.open(QIODevice::ReadOnly);
            QByteArray bytes = file.readAll();
            if (name == "plugin.json" && change)
                bytes = change(bytes);
            write(id + ".delvane/" + name, bytes);
        }
    }

    std::unique_ptr<Plugins> registry;

private:
    const TestEnv& env_;
    QString path_;
};

// A compact manifest from a JSON object.
inline QByteArray manifest(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The smallest valid link plug-in, to be changed by a test.
inline QJsonObject linkManifest(const QString& id, const QStringList& commands = { "go" })
{
    QJsonObject links;
    for (const QString& command : commands)
        links.insert(command, "https://example.org/" + command);
    return QJsonObject { { "api", 1 }, { "id", id }, { "name", "Beispiel" },
        { "commands", QJsonArray::fromStringList(commands) }, { "links", links } };
}

inline QJsonObject scriptManifest(const QString& id, const QStringList& commands = { "go" })
{
    return QJsonObject { { "api", 2 }, { "id", id }, { "name", "Skript" },
        { "commands", QJsonArray::fromStringList(commands) } };
}

inline QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return errorText(error);
    }
    return QStringLiteral("<no failure>");
}

inline QStringList ids(const QList<PluginInfo>& list)
{
    QStringList out;
    for (const PluginInfo& plugin : list)
        out << plugin.id;
    return out;
}

// Readable failure output for Qt texts.
