#pragma once

#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"
#include "platform/sim/SimWorkspace.h"
#include "plugins/Plugins.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QWidget>

#include <memory>
#include <ostream>

// The program's registry on a plug-in folder and a catalogue inside the test's
// home, with a panel model and a recording shell.
class PagesTest : public ::testing::Test {
protected:
    PagesTest()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The pages are seen in the panel of the frontmost application.
        shell.visible = shell.isActive = true;
        setAppShell(&shell);
        QDir().mkpath(folder());
        QDir().mkpath(catalogue());
        plugins().folder = folder();
        plugins().catalogFolder = catalogue();
        plugins().modulesTable.clear();
        plugins().reload();
        model = std::make_unique<Model>();
        simWorkspace().clearCalls();
    }
    ~PagesTest() override
    {
        model.reset();
        Plugins& registry = plugins();
        registry.setTablesForTesting({});
        registry.catalogFolder.clear();
        setAppShell(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    QString folder() const { return env.path("Plugins"); }
    QString catalogue() const { return env.path("Catalog"); }

    // Writes "<id>.delvane/plugin.json" (and more files) into `root`.
    static void writePlugin(
        const QString& root, const QString& id, const QByteArray& manifest, const QMap<QString, QByteArray>& files = {})
    {
        const QString dir = root + "/" + id + ".delvane";
        QDir().mkpath(dir);
        auto put = [&](const QString& name, const QByteArray& bytes) {
            QFile file(dir + "/" + name);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                qFatal("cannot write %s", qPrintable(dir + "/" + name));
            file.write(bytes);
        };
        put(QStringLiteral("plugin.json"), manifest);
        for (auto it = files.begin(); it != files.end(); ++it)
            put(it.key(), it.value());
    }

    // A link plug-in's manifest; `extra` adds or replaces keys.
    static QByteArray linkPlugin(
        const QString& id, const QString& name, const QStringList& commands, const QJsonObject& extra = {})
    {
        QJsonObject links;
        for (const QString& command : commands)
            links.insert(command, "https://example.org/" + command);
        QJsonObject object { { "api", 1 }, { "id", id }, { "name", name },
            { "commands", QJsonArray::fromStringList(commands) }, { "links", links } };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // Copies a shipped built-in or first-party plug-in into the plug-in folder.
    void shipped(const QString& id) const
    {
        const QString source = resourcePath("Catalog/" + id + ".delvane");
        const QString target = folder() + "/" + id + ".delvane";
        QDir().mkpath(target);
        for (const QString& name : QDir(source).entryList(QDir::Files))
            QFile::copy(source + "/" + name, target + "/" + name);
    }

    // Handles what is due: queued redraws and deferred deletions.
    static void settle()
    {
        drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
    }

    // The visible button under `root` with this text, else nullptr.
    template <class Button = QAbstractButton> static Button* button(QWidget* root, const QString& text)
    {
        for (Button* candidate : root->findChildren<Button*>())
            if (candidate->text() == text && candidate->isVisibleTo(root))
                return candidate;
        return nullptr;
    }

    // Every visible label text under `root`.
    static QStringList texts(QWidget* root)
    {
        QStringList out;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisibleTo(root) && !label->text().isEmpty())
                out << label->text();
        return out;
    }

    static bool active(const QString& id) { return plugins().enabled(id); }

    TestEnv env;
    RecordingShell shell;
    std::unique_ptr<Model> model;
};
