// The quick tools' page builders of the panel model and the parsers behind the
// start-page suggestions.
#include "tools/internal/ToolRows.h"

#include "agents/AgentChats.h"
#include "base/Steps.h"
#include "panel/Model.h"
#include "panel/Seams.h"

#include "base/TextFold.h"
#include "panel/AppShell.h"
#include "panel/views/Panel.h"
#include "platform/FileChooser.h"
#include "platform/Pasteboard.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "tools/Calculation.h"
#include "tools/QuickTools.h"
#include "tools/ToolPrefs.h"
#include "tools/Tracker.h"

#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace {

// Puts a text on the pasteboard and says so in the notice line.
void copied(Model& model, const QString& text)
{
    pasteboard().setText(text);
    model.notice = QStringLiteral("Kopiert");
}

// Sizes as a file browser shows them: decimal units, one decimal from MB on.
QString byteCount(qint64 bytes)
{
    const QLocale locale;
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" Bytes");
    if (bytes < 1000 * 1000)
        return locale.toString(std::round(bytes / 1000.0), 'f', 0) + QStringLiteral(" KB");
    QString megabytes = locale.toString(bytes / 1000000.0, 'f', 1);
    const QString zero = QString(locale.decimalPoint()) + u'0';
    if (megabytes.endsWith(zero))
        megabytes.chop(zero.size());
    return megabytes + QStringLiteral(" MB");
}

// The recognised text on the result page.
void showText(Model& model, const QString& text)
{
    model.reset(QStringLiteral("Ergebnis"), true, std::nullopt);
    model.prompt = QStringLiteral("Erkannter Text");
    model.message = text;
}

bool isImage(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    for (const QString& parent : type.allAncestors())
        if (parent.startsWith(QLatin1String("image/")))
            return true;
    return false;
}

// A tool run would start now: runTool takes one run at a time, and only for a
// command a plug-in has.
bool toolRunnable(const Model& model, const QString& command)
{
    return !model.loading() && plugins().commandFor(command);
}

QString colorEntry(const QColor& color)
{
    const QColor srgb = color.toRgb();
    auto component = [](float value) { return std::clamp(int(std::lround(value * 255)), 0, 255); };
    const int r = component(srgb.redF()), g = component(srgb.greenF()), b = component(srgb.blueF());
    return QString::asprintf("#%02X%02X%02X", r, g, b) + QStringLiteral(" · RGB %1, %2, %3").arg(r).arg(g).arg(b);
}
} // namespace

QList<Row> ToolRows::calculator(Model& m)
{
    if (auto result = Calculation::value(m.query()))
        return { calcRow(m, *result) };
    Row hint = Row::make(
        "function", QStringLiteral("Formel eingeben"), QStringLiteral("Beispiel mit Prozent · 129 * (1 - 20%)"), [&m] {
            // Typing's path: the selection, the dock's mirror and the search follow.
            m.query = QStringLiteral("129 * (1 - 20%)");
            m.selected = 0;
        });
    return { hint };
}

QList<Row> ToolRows::clipboard(Model& m)
{
    QuickTools* tools = m.features.get();
    const bool recording = ToolPrefs::clipRecord.value();
    QList<Row> list;
    list.append(Row::make("clipboard",
        recording ? QStringLiteral("Verlauf ausschalten und leeren") : QStringLiteral("Verlauf aktivieren"),
        QStringLiteral("Nur im RAM · max. 24 Texte und PNGs · kann sensible Inhalte enthalten"),
        [&m, tools, recording] {
            if (recording)
                tools->clips.clear();
            ToolPrefs::clipRecord.set(!recording);
            tools->reconcile();
            m.announce();
        }));
    list.append(Row::make("plus", QStringLiteral("Aktuellen Inhalt übernehmen"),
        QStringLiteral("Text bis 64 KB oder PNG bis 2 MB"), [&m, tools] {
            tools->lastChange = -1;
            if (!tools->capture())
                m.notice = QStringLiteral("Kein geeigneter Inhalt");
            m.announce();
        }));
    if (!tools->clips.isEmpty())
        list.append(Row::make("trash", QStringLiteral("Verlauf leeren"), QString(), [&m, tools] {
            tools->clips.clear();
            m.announce();
        }));
    QList<Row> entries;
    for (const QuickTools::Clip& clip : std::as_const(tools->clips)) {
        const QString title = clip.text ? graphemePrefix(*clip.text, 160)
                                        : QStringLiteral("Bild · ") + byteCount(clip.image ? clip.image->size() : 0);
        entries.append(
            Row::make(clip.text ? "doc.text" : "photo", title, QStringLiteral("Erneut kopieren"), [&m, clip] {
                clip.restore();
                m.notice = QStringLiteral("Kopiert");
            }));
    }
    return list + m.filterRows(entries);
}

QList<Row> ToolRows::capture(Model& m)
{
    QPointer<Model> self(&m);
    Row area = Row::make("viewfinder", QStringLiteral("Ausschnitt wählen"),
        QStringLiteral("Lokale Texterkennung · temporäres Bild wird gelöscht"), [self] {
            if (!self || !toolRunnable(*self, QStringLiteral("ocr")))
                return;
            appShell().hide();
            screenCapture().selectArea([self](Capture selection) {
                if (!self)
                    return;
                self->runTool<QString>(
                    QStringLiteral("ocr"), [selection] { return QuickTools::captureOCR(selection); },
                    [self](QString text) {
                        showText(*self, text);
                        appShell().show();
                    });
            });
        });
    Row file = Row::make("photo", QStringLiteral("Bild auswählen"), QString(), [&m] {
        const std::optional<QString> path
            = fileChooser().chooseFile({ QStringLiteral("Bild auswählen"), true, appShell().panelWindow() });
        if (!path)
            return;
        const QUrl url = QUrl::fromLocalFile(*path);
        m.runTool<QString>(
            QStringLiteral("ocr"), [url] { return QuickTools::recognize(url); },
            [&m](QString text) { showText(m, text); });
    });
    return { area, file };
}

void ToolRows::pickColor(Model& m)
{
    QuickTools* tools = m.features.get();
    appShell().hide();
    tools->sampler = QUuid::createUuid();
    QPointer<Model> self(&m);
    screenCapture().sampleColor([self](std::optional<QColor> color) {
        if (!self)
            return;
        // Switched off during the pick: the hub dropped the pick and its colours.
        if (!plugins().enabled(QStringLiteral("palette")))
            return;
        QuickTools* hub = self->features.get();
        hub->sampler.reset();
        if (color && color->isValid()) {
            const QString entry = colorEntry(*color);
            hub->colors.prepend(entry);
            while (hub->colors.size() > 12)
                hub->colors.removeLast();
            copied(*self, entry.left(7));
        }
        appShell().show();
    });
}

QList<Row> ToolRows::palette(Model& m)
{
    QList<Row> list;
    list.append(Row::make("eyedropper", QStringLiteral("Farbe vom Bildschirm aufnehmen"),
        QStringLiteral("HEX wird kopiert"), [&m] { pickColor(m); }));
    for (const QString& entry : std::as_const(m.features->colors))
        list.append(Row::make(
            "paintpalette", entry, QStringLiteral("HEX kopieren"), [&m, entry] { copied(m, entry.left(7)); }));
    return list;
}

namespace {
// The alert of one process: switch to it, or ask it to quit.
void processAlert(Model& model, const Record& record, const RunningApp& app)
{
    auto* alert = new QMessageBox(
        QMessageBox::NoIcon, record.title, record.title, QMessageBox::NoButton, appShell().panelWindow());
    alert->setObjectName(QStringLiteral("processAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(record.sub + QStringLiteral(" · ") + record.info);
    QPushButton* switchTo = alert->addButton(QStringLiteral("Wechseln"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    QPushButton* quit = nullptr;
    if (app.bundleId != QLatin1String("com.apple.finder") && app.pid != workspace().ownPid())
        quit = alert->addButton(QStringLiteral("Programm beenden"), QMessageBox::DestructiveRole);
    QPointer<Model> self(&model);
    const qint32 pid = app.pid;
    QObject::connect(alert, &QMessageBox::buttonClicked, alert, [self, pid, switchTo, quit](QAbstractButton* button) {
        if (!self)
            return;
        if (button == switchTo) {
            appShell().hide();
            workspace().activate(pid);
        } else if (quit && button == quit) {
            workspace().terminate(pid);
            self->go(QStringLiteral("system"));
        }
    });
    openOverPanel(alert);
}
} // namespace

QList<Row> ToolRows::monitor(Model& m)
{
    QList<Row> list;
    for (const Record& record : std::as_const(m.data)) {
        Row row = Row::make("app", record.title, record.sub, [&m, record] {
            bool ok = false;
            const qint32 pid = record.id.toInt(&ok);
            if (record.id.isEmpty() || !ok)
                return;
            // The process ended, or its id now belongs to another program.
            const std::optional<RunningApp> app = workspace().application(pid);
            if (!app || app->name != record.title)
                return;
            processAlert(m, record, *app);
        });
        row.tag = record.info;
        list.append(row);
    }
    return m.filterRows(list);
}

namespace {
struct Transform {
    const char* label;
    QString (*apply)(const QString&);
};
const Transform transforms[] = {
    { "Klartext", [](const QString& text) { return text; } },
    { "GROSSBUCHSTABEN", [](const QString& text) { return text.toUpper(); } },
    { "kleinbuchstaben", [](const QString& text) { return text.toLower(); } },
    // Every run of white space, line breaks included, becomes one blank.
    { "Leerraum bereinigen", [](const QString& text) { return text.simplified(); } },
};
const char* const instructions[] = { "Ins Deutsche übersetzen", "Ins Englische übersetzen", "Formulierung verbessern" };
} // namespace

QList<Row> ToolRows::rewrite(Model& m)
{
    QList<Row> list;
    list.append(Row::make("clipboard", QStringLiteral("Text aus Zwischenablage laden"),
        QStringLiteral("Verarbeitung erst nach Auswahl"), [&m] {
            const std::optional<QString> text = pasteboard().text();
            if (!text)
                return;
            m.query = graphemePrefix(*text, 32000); // mirrors into the dock and searches
            m.selected = 0;
        }));
    const QString text = m.query();
    if (text.isEmpty())
        return list;
    for (const Transform& transform : transforms) {
        const QString result = transform.apply(text);
        Row row = Row::make("doc.on.doc", QString::fromUtf8(transform.label), graphemePrefix(result, 90),
            [&m, result] { copied(m, result); });
        row.tag = QStringLiteral("Kopieren");
        list.append(row);
    }
    for (const char* instruction : instructions) {
        const QString seed = QString::fromUtf8(instruction) + QStringLiteral("\n\n") + text;
        list.append(
            Row::make("sparkles", QString::fromUtf8(instruction), QStringLiteral("Im Chat prüfen und dort senden"),
                [&m, seed] { AgentChats::openThread(m, std::nullopt, seed); }));
    }
    return list;
}

QList<Row> ToolRows::awake(Model& m)
{
    QuickTools* tools = m.features.get();
    QList<Row> list;
    if (tools->until)
        list.append(Row::make("stop.circle", QStringLiteral("Beenden"),
            QStringLiteral("Aktiv bis ") + QLocale().toString(tools->until->time(), QLocale::ShortFormat), [&m, tools] {
                tools->sleepAgain();
                m.announce();
            }));
    for (int minutes : { 15, 30, 60, 120 })
        list.append(Row::make("cup.and.saucer", QString::number(minutes) + QStringLiteral(" Minuten wach halten"),
            QStringLiteral("Bildschirm bleibt an · höherer Akkuverbrauch"), [&m, tools, minutes] {
                if (!tools->awake(minutes))
                    m.notice = QStringLiteral("Wach halten nicht möglich: Der Desktop bietet keine Sperre gegen den "
                                              "Ruhezustand an");
                m.announce();
            }));
    return list;
}

QList<Row> ToolRows::image(Model& m, const QUrl& file)
{
    const QString path = file.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    QList<Row> list;
    list.append(Row::make("doc.on.doc", QStringLiteral("Pfad kopieren"), name, [&m, path] { copied(m, path); }));
    list.append(Row::make("folder", QStringLiteral("Im Finder zeigen"), QString(), [path] {
        workspace().reveal({ path });
        appShell().hide();
    }));
    if (!isImage(path))
        return list;
    for (const char* format : { "jpg", "png" }) {
        for (int size : { 1920, 4096 }) {
            const QString kind = QString::fromLatin1(format);
            list.append(Row::make("photo",
                kind.toUpper() + QStringLiteral("-Kopie · max. ") + QString::number(size) + QStringLiteral(" px"),
                QStringLiteral("Neue Datei neben dem Original"), [&m, file, kind, size] {
                    m.runTool<QUrl>(
                        QStringLiteral("datei"), [file, kind, size] { return QuickTools::convert(file, kind, size); },
                        [&m](QUrl copy) {
                            m.notice = QStringLiteral("Gespeichert · ") + QFileInfo(copy.toLocalFile()).fileName();
                            workspace().reveal({ copy.toLocalFile() });
                        });
                }));
        }
    }
    if (plugins().enabled(QStringLiteral("capture")))
        list.append(Row::make("text.viewfinder", QStringLiteral("Text lokal erkennen"), QString(), [&m, file] {
            m.runTool<QString>(
                QStringLiteral("ocr"), [file] { return QuickTools::recognize(file); },
                [&m](QString text) { showText(m, text); });
        }));
    return list;
}

Row ToolRows::calcRow(Model& m, const QString& result)
{
    Row row = Row::make(
        "equal.circle.fill", result, QStringLiteral("Ergebnis kopieren"), [&m, result] { copied(m, result); });
    row.tag = QStringLiteral("↵");
    return row;
}

std::optional<int> ToolRows::minutes(const QString& text)
{
    const QStringList words = text.toLower().split(u' ', Qt::SkipEmptyParts);
    if (words.size() != 3)
        return std::nullopt;
    // A decimal integer, with an optional sign as integer syntax has it.
    const QString& number = words[0];
    const qsizetype digits = number.startsWith(u'+') || number.startsWith(u'-') ? 1 : 0;
    if (number.size() == digits || number.size() > digits + 9)
        return std::nullopt;
    for (qsizetype i = digits; i < number.size(); ++i)
        if (number[i] < u'0' || number[i] > u'9')
            return std::nullopt;
    const qint64 value = number.toLongLong();
    if (value < 1 || value > 720)
        return std::nullopt;
    static const QStringList units { QStringLiteral("m"), QStringLiteral("min"), QStringLiteral("minuten") };
    if (!units.contains(words[1]) || words[2] != QLatin1String("wach"))
        return std::nullopt;
    return int(value);
}

std::optional<QString> ToolRows::fanAlias(const QString& word)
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

namespace {
const Registration toolMembers([] {
    Seams::provide<&Model::calculatorPluginRows>(&ToolRows::calculator);
    Seams::provide<&Model::clipboardPluginRows>(&ToolRows::clipboard);
    Seams::provide<&Model::capturePluginRows>(&ToolRows::capture);
    Seams::provide<&Model::palettePluginRows>(&ToolRows::palette);
    Seams::provide<&Model::monitorPluginRows>(&ToolRows::monitor);
    Seams::provide<&Model::rewritePluginRows>(&ToolRows::rewrite);
    Seams::provide<&Model::awakePluginRows>(&ToolRows::awake);
    Seams::provide<&Model::pickColor>(&ToolRows::pickColor);
    Seams::provide<&Model::loadAudio>([](Model& m) { m.features->loadAudio(m); });
    Seams::provide<&Model::imageRows>(&ToolRows::image);
    Seams::provide<&Model::trackRows>([](Model& m, const QString& text) { return m.tracker->rows(m, text); });
    Seams::provide<&Model::calcRow>(&ToolRows::calcRow);
    Seams::provide<&Model::minutes>(&ToolRows::minutes);
    Seams::provide<&Model::fanAlias>(&ToolRows::fanAlias);
});
} // namespace
