#include "panel/views/Symbols.h"
#include "panel/Pages.h"
#include "plugins/PluginInfo.h"
#include "tiling/TilingCommand.h"
#include "tiling/internal/TilingBar.h"
#include "tiling/internal/TilingPreview.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>

namespace {
// The share of pixels that are drawn at all.
double inked(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return double(count) / (image.width() * image.height());
}
} // namespace

// Every symbol the panel's bars, pages, list and sheet draw comes from the icon set.
TEST(Symbols, PanelSymbolsHaveIcons)
{
    const char* names[] = { "magnifyingglass", "chevron.left", "chevron.right", "house", "ellipsis", "pin", "pin.fill",
        "sparkles", "number.square.fill", "number", "hourglass", "tray", "gearshape", "calendar", "video.fill",
        "return", "bubble.left", "arrow.turn.down.right", "square.stack.3d.up", "puzzlepiece.extension", "terminal",
        "folder", "doc.on.doc", "exclamationmark.triangle", "bubble.left.and.bubble.right",
        "gauge.with.dots.needle.67percent", "timer", "photo", "wand.and.stars", "rectangle.stack", "tray.full", "video",
        "chevron.left.forwardslash.chevron.right", "arrow.triangle.branch", "rectangle.grid.2x2", "square.grid.2x2",
        "photo.on.rectangle", "dock.rectangle", "bag", "equal.circle.fill" };
    for (const char* name : names) {
        EXPECT_TRUE(Symbols::known(QString::fromLatin1(name))) << name;
        const QPixmap picture = Symbols::pixmap(QString::fromLatin1(name), 24, Qt::black);
        EXPECT_EQ(picture.size(), QSize(24, 24));
        EXPECT_GT(inked(picture), 0.02) << name;
    }
}

TEST(Symbols, UnknownNameGetsTheFallbackGlyph)
{
    EXPECT_FALSE(Symbols::known(QStringLiteral("no.such.symbol")));
    const QPixmap picture = Symbols::pixmap(QStringLiteral("no.such.symbol"), 24, Qt::black, 2.0);
    EXPECT_EQ(picture.size(), QSize(48, 48));
    EXPECT_GT(inked(picture), 0.02);
}

TEST(Symbols, DrawnInTheAskedColour)
{
    const QImage image = Symbols::pixmap(QStringLiteral("house"), 32, QColor(255, 0, 0)).toImage();
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x) {
            const QColor colour = image.pixelColor(x, y);
            red = colour.alpha() > 200 && colour.red() > 200 && colour.green() < 40;
        }
    EXPECT_TRUE(red);
}

// ---------------------------------------------------------------------------
// Every symbol name the program draws has an icon of the set: the names of the
// command tables, of the shipped catalogue, and those the sources pass where a
// symbol is drawn (found by the shape of the call or the assignment).

namespace {

struct Use {
    QString name;
    QString where;
};

// The string literals in `text`, without their quotes.
QStringList literals(const QString& text)
{
    static const QRegularExpression quoted(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList found;
    for (auto it = quoted.globalMatch(text); it.hasNext();) {
        const QString literal = it.next().captured(1);
        if (!literal.isEmpty())
            found.append(literal);
    }
    return found;
}

// The arguments of the call whose opening parenthesis is at `open`, split at the
// commas of its own level (strings, parentheses and braces kept together).
QStringList arguments(const QString& text, qsizetype open)
{
    QStringList parts;
    QString current;
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text[++i];
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (depth == 0) {
                parts.append(current);
                return parts;
            }
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    return parts;
}

QString lineOf(const QString& file, const QString& text, qsizetype at)
{
    return file + QLatin1Char(':') + QString::number(text.left(at).count(QLatin1Char('\n')) + 1);
}

struct Call {
    QString name;
    int argument;
};

// Of an argument that chooses (`test ? "a" : "b"`), the choices; the test's own
// texts are no symbols.
QString chosen(const QString& argument)
{
    bool inString = false;
    int depth = 0;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument[i];
        if (inString) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
        } else if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char('?') && depth == 0) {
            return argument.mid(i + 1);
        }
    }
    return argument;
}

// The functions of `text` that take a symbol name: every declaration or definition
// with a parameter named "icon" or "symbol" (a type before the name tells it from
// a call), with the place of that parameter. The row helpers of the pages are found
// this way, whatever they are called.
QList<Call> symbolTakers(const QString& text)
{
    static const QRegularExpression start(QStringLiteral(R"re((?<![\w:.>])([A-Za-z_]\w*)\s*\()re"));
    static const QRegularExpression parameter(
        QStringLiteral(R"re(^\s*(?:const\s+)?[\w:<>]+\s*[*&]?\s*(?:icon|symbol)\s*(?:=.*)?$)re"),
        QRegularExpression::DotMatchesEverythingOption);
    QList<Call> found;
    for (auto it = start.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QStringList given = arguments(text, match.capturedEnd() - 1);
        for (int i = 0; i < given.size(); ++i)
            if (parameter.match(given[i]).hasMatch())
                found.append({ match.captured(1), i });
    }
    return found;
}

// Where the sources hand a symbol name over: the argument that is the symbol in
// each call of a function that takes one, and the right side of an assignment to
// an icon or symbol. A function of a header counts everywhere, one of a source
// file in that file.
QList<Use> sourceUses()
{
    QList<Call> everywhere = { { "SymbolView", 0 }, { "setSymbol", 0 }, { "Symbols::pixmap", 0 },
        { "Symbols::icon", 0 }, { "setLabel", 1 }, { "iconButton", 2 }, { "action", 0 }, { "pageRow", 0 } };
    static const QRegularExpression assignment(QStringLiteral(R"re(\b(?:icon|symbol)\s*=\s*([^;=][^;]*);)re"));
    // A right side that calls anything but these computes its value elsewhere.
    static const QRegularExpression otherCall(
        QStringLiteral(R"re(\b(?!QStringLiteral\b|value_or\b|fromUtf8\b|QString\b)\w+\s*\()re"));
    const QDir root(QStringLiteral(DELVANE_SOURCE_DIR "/src"));
    QHash<QString, QString> sources;
    QDirIterator files(
        root.path(), { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = root.relativeFilePath(path);
        if (name == QStringLiteral("panel/views/Symbols.cpp"))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            sources.insert(name, QString::fromUtf8(file.readAll()));
    }
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        if (it.key().endsWith(QStringLiteral(".h")))
            everywhere += symbolTakers(it.value());

    QList<Use> uses;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        const QString& name = it.key();
        const QString& text = it.value();
        QList<Call> calls = everywhere;
        if (name.endsWith(QStringLiteral(".cpp")))
            calls += symbolTakers(text);
        for (const Call& call : calls) {
            const QRegularExpression start(
                QStringLiteral(R"re((?<![\w:])%1\s*\()re").arg(QRegularExpression::escape(call.name)));
            for (auto found = start.globalMatch(text); found.hasNext();) {
                const QRegularExpressionMatch match = found.next();
                const QStringList given = arguments(text, match.capturedEnd() - 1);
                if (given.size() > call.argument)
                    for (const QString& literal : literals(chosen(given[call.argument])))
                        uses.append({ literal, lineOf(name, text, match.capturedStart()) });
            }
        }
        for (auto found = assignment.globalMatch(text); found.hasNext();) {
            const QRegularExpressionMatch match = found.next();
            const QString right = match.captured(1);
            if (otherCall.match(right).hasMatch())
                continue;
            for (const QString& literal : literals(right))
                uses.append({ literal, lineOf(name, text, match.capturedStart()) });
        }
    }
    return uses;
}

// The icons of the shipped catalogue as the plug-in store shows them.
QList<Use> catalogueUses()
{
    QList<Use> uses;
    const QDir catalogue(QStringLiteral(DELVANE_SOURCE_DIR "/resources/Catalog"));
    for (const QFileInfo& folder : catalogue.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile manifest(folder.filePath() + QStringLiteral("/plugin.json"));
        if (!manifest.open(QIODevice::ReadOnly))
            continue;
        const PluginInfo plugin = PluginInfo::decode(manifest.readAll());
        uses.append({ plugin.storeIcon(), QStringLiteral("Catalog/") + folder.fileName() });
    }
    return uses;
}

QList<Use> tableUses()
{
    QList<Use> uses;
    for (const BaseCommand& command : Commands::base())
        uses.append({ command.row[1], QStringLiteral("command /") + command.row[0] });
    for (const TilingCommand& command : TilingCommand::actions())
        uses.append({ command.icon, QStringLiteral("tiling: ") + command.command });
    for (const TilingBar::LayoutButton& button : TilingBar::layoutButtons())
        uses.append({ QString::fromUtf8(button.symbol), QStringLiteral("tiling bar: ") + button.command });
    for (const TilingPreview::Control& control : TilingPreview::controls())
        uses.append({ QString::fromUtf8(control.symbol), QStringLiteral("tiling preview: ") + control.command });
    return uses;
}

} // namespace

TEST(Symbols, EveryNameTheProgramDrawsHasAnIconFile)
{
    const QList<Use> sources = sourceUses();
    const QList<Use> catalogue = catalogueUses();
    // The walk finds what it is meant to find, or it proves nothing.
    ASSERT_GT(sources.size(), 50);
    ASSERT_EQ(catalogue.size(),
        QDir(QStringLiteral(DELVANE_SOURCE_DIR "/resources/Catalog"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size());
    QStringList missing;
    for (const QList<Use>& uses : { sources, catalogue, tableUses() })
        for (const Use& use : uses)
            if (!use.name.isEmpty() && !Symbols::known(use.name))
                missing.append(use.name + QStringLiteral(" (") + use.where + QLatin1Char(')'));
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << "symbols without an icon file:\n  "
                                   << missing.join(QStringLiteral("\n  ")).toStdString();
}
