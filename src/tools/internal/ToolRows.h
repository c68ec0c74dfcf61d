#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class Model;
struct Row;

// The pages of the built-in tool plug-ins and the parsers behind the start page's
// suggestions: the bodies of the model's members calculatorPluginRows …
// awakePluginRows, pickColor, imageRows, calcRow, minutes and fanAlias. Main thread.
class ToolRows {
public:
    static QList<Row> calculator(Model& m);
    static QList<Row> clipboard(Model& m);
    static QList<Row> capture(Model& m);
    static QList<Row> palette(Model& m);
    static QList<Row> monitor(Model& m);
    static QList<Row> rewrite(Model& m);
    static QList<Row> awake(Model& m);
    // Hides the panel and samples a colour of the screen; the colour is copied and listed.
    static void pickColor(Model& m);
    // The rows for a chosen file: copy its path, show it, convert it, read its text.
    static QList<Row> image(Model& m, const QUrl& file);
    // The calculation's result, copied on Return.
    static Row calcRow(Model& m, const QString& result);
    // "<1…720> m|min|minuten wach": the minutes.
    static std::optional<int> minutes(const QString& text);
    // "fan" for the words "fan", "lüfter" and "luefter" while the "fans" plug-in has the command.
    static std::optional<QString> fanAlias(const QString& word);
};
