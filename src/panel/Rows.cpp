#include "panel/Model.h"

#include "base/Globals.h"
#include "base/PathText.h"
#include "base/TextFold.h"
#include "panel/AppShell.h"
#include "panel/Pages.h"
#include "plugins/Plugins.h"

QList<Row> Model::rows()
{
    const QString& current = route();
    // The page of a plug-in command comes first: a command wins over a page of
    // the same name.
    if (activeTool && *activeTool == current)
        if (const PluginInfo* plugin = plugins().commandFor(current))
            return nativeRows(*plugin);
    if (const Page* page = Pages::find(current); page && page->rows)
        return page->rows(*this);
    return {};
}

QList<Row> Model::nativeRows(const PluginInfo& plugin)
{
    if (!error.isEmpty()) {
        Row row;
        row.icon = QStringLiteral("exclamationmark.triangle");
        row.title = error;
        row.sub = QStringLiteral("Erneut versuchen");
        const QString current = route();
        row.run = [this, current] { go(current); };
        return { row };
    }
    if (const NativePage* page = Pages::native(plugin.id); page && page->rows)
        return page->rows(*this, plugin);
    return {};
}

QList<Row> Model::startRows()
{
    if (auto suggestion = suggested())
        return *suggestion;
    const QString& text = query();
    if (auto rows = StartLines::prefixed(*this, text))
        return *rows;
    if (text.startsWith('/'))
        return commandRows(text.mid(1));
    const QString& chip = filter();
    if (text.isEmpty() && chip == QStringLiteral("Alles"))
        return commandRows(QString());

    QList<Row> applications;
    if (chip != QStringLiteral("Dateien"))
        applications = fileRows(matches(apps, text));
    QList<Row> commands;
    if (chip == QStringLiteral("Alles") && graphemeCount(text) >= 2)
        commands = commandRows(text);
    QList<Row> fileList;
    if (chip != QStringLiteral("Apps"))
        fileList = fileRows(results());

    QList<Row> list;
    list.reserve(applications.size() + commands.size() + fileList.size());
    const qsizetype head = std::min<qsizetype>(3, applications.size());
    for (qsizetype i = 0; i < head; ++i)
        list.append(std::move(applications[i]));
    for (Row& row : commands)
        list.append(std::move(row));
    for (qsizetype i = head; i < applications.size(); ++i)
        list.append(std::move(applications[i]));
    for (Row& row : fileList)
        list.append(std::move(row));
    return list;
}

QList<Row> Model::fileRows(const QList<Entry>& entries)
{
    QList<Row> list;
    list.reserve(entries.size());
    const QString folder = home();
    for (const Entry& entry : entries) {
        Row row;
        row.icon = QStringLiteral("doc");
        row.title = entry.name;
        // Only a leading home folder becomes "~": "/home/al" inside "/home/alice"
        // is another folder.
        row.sub = tildePath(entry.path, folder);
        row.path = entry.path;
        const QString path = entry.path;
        row.run = [path] {
            appShell().hide();
            openOrSay(path);
        };
        list.append(std::move(row));
    }
    return list;
}

QList<Row> Model::filterRows(const QList<Row>& list) const
{
    const QString needle = query().trimmed();
    if (needle.isEmpty())
        return list;
    QList<Row> kept;
    for (const Row& row : list)
        if ((row.title + ' ' + row.sub + ' ' + row.tag).contains(needle, Qt::CaseInsensitive))
            kept.append(row);
    return kept;
}

QList<Row> Model::filesPluginRows()
{
    QList<Row> list;
    Row choose;
    choose.icon = QStringLiteral("folder");
    choose.title = QStringLiteral("Datei auswählen");
    choose.sub = QStringLiteral("Du kannst eine Datei auch auf die Suche ziehen");
    choose.run = [this] { chooseFile(); };
    list.append(choose);
    if (toolFile)
        list += imageRows(*toolFile);
    return list;
}

Row Row::make(const char* icon, const QString& title, const QString& sub, std::function<void()> run)
{
    return make(icon, title, sub, QString(), std::move(run));
}

Row Row::make(const char* icon, const QString& title, const QString& sub, const QString& tag, std::function<void()> run)
{
    return make(QString::fromLatin1(icon), title, sub, tag, std::move(run));
}

Row Row::make(
    const QString& icon, const QString& title, const QString& sub, const QString& tag, std::function<void()> run)
{
    Row row;
    row.icon = icon;
    row.title = title;
    row.sub = sub;
    row.tag = tag;
    row.run = std::move(run);
    return row;
}
