// The quick tools' page builders of the panel model. The parsers behind the
// start-page suggestions are complete; the tool pages are empty until the quick
// tools land here.
#include "panel/Model.h"

#include "plugins/Plugins.h"
#include "tools/QuickTools.h"
#include "tools/Tracker.h"

#include <QClipboard>
#include <QGuiApplication>

QList<Row> Model::calculatorPluginRows()
{
    return {};
}
QList<Row> Model::clipboardPluginRows()
{
    return {};
}
QList<Row> Model::capturePluginRows()
{
    return {};
}
QList<Row> Model::palettePluginRows()
{
    return {};
}
QList<Row> Model::monitorPluginRows()
{
    return {};
}
QList<Row> Model::rewritePluginRows()
{
    return {};
}
QList<Row> Model::awakePluginRows()
{
    return {};
}
QList<Row> Model::fanRows()
{
    return {};
}
QList<Row> Model::cleanerRows()
{
    return {};
}

void Model::loadAudio()
{
    features->loadAudio(*this);
}

QList<Row> Model::imageRows(const QUrl& file)
{
    Row copy;
    copy.icon = QStringLiteral("doc.on.doc");
    copy.title = QStringLiteral("Pfad kopieren");
    copy.sub = file.toLocalFile();
    const QString path = file.toLocalFile();
    copy.run = [this, path] {
        if (QClipboard* board = QGuiApplication::clipboard()) {
            board->clear();
            board->setText(path);
        }
        notice = QStringLiteral("Kopiert");
    };
    return { copy };
}

QList<Row> Model::trackRows(const QString& text)
{
    return tracker->rows(*this, text);
}

Row Model::calcRow(const QString& result)
{
    Row row;
    row.icon = QStringLiteral("equal.circle.fill");
    row.title = result;
    row.sub = QStringLiteral("Ergebnis kopieren");
    row.tag = QStringLiteral("↵");
    row.run = [this, result] {
        if (QClipboard* board = QGuiApplication::clipboard()) {
            board->clear();
            board->setText(result);
        }
        notice = QStringLiteral("Kopiert");
    };
    return row;
}

std::optional<int> Model::minutes(const QString& text)
{
    const QStringList words = text.toLower().split(' ', Qt::SkipEmptyParts);
    if (words.size() != 3)
        return std::nullopt;
    const QString& number = words[0];
    if (number.isEmpty() || number.size() > 6)
        return std::nullopt;
    for (QChar c : number)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int value = number.toInt();
    if (value < 1 || value > 720)
        return std::nullopt;
    static const QStringList units { QStringLiteral("m"), QStringLiteral("min"), QStringLiteral("minuten") };
    if (!units.contains(words[1]) || words[2] != QStringLiteral("wach"))
        return std::nullopt;
    return value;
}

std::optional<QString> Model::fanAlias(const QString& word)
{
    const PluginInfo* fan = plugins().commandFor(QStringLiteral("fan"));
    if (!fan || fan->id != QStringLiteral("fans"))
        return std::nullopt;
    if (word == QStringLiteral("fan"))
        return QStringLiteral("fan");
    if ((word == QStringLiteral("lüfter") || word == QStringLiteral("luefter")) && !plugins().commandFor(word))
        return QStringLiteral("fan");
    return std::nullopt;
}
