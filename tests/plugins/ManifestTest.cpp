/*
 * Builds plug-in folders on disk, lets the registry read them and compares the resulting issues
 * and installed plug-ins with what is expected. Tables of cases feed three parameterised suites:
 * manifest and folder rules, folder names that are no UTF-8, and shipped plug-ins compared with an
 * integrity table. Folders and the path of the table have to be in place before reload(), since
 * the assertions look at what that call found. The remaining tests pin down load order, duplicate
 * ids, revisions, setting values and store texts, some of them on decoded or hand-built objects
 * without a registry.
 */
#include "PluginFixture.h"

#include "base/Defaults.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <functional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These texts are compared in full behind the folder name, so new wording in the registry has to
// be repeated here. This one covers several causes: api number, id, name, commands, icon, keywords
// and summary, as well as an id that is already taken.
const QString invalid = "ID doppelt oder Manifest ungültig";
const QString widget = "Widget benötigt einen eigenen API-2-Befehl.";
const QString unique = "Einstellungsnamen müssen eindeutig sein.";
const QString badSetting = "Ungültige Plugin-Einstellung";
// Expected whenever a plug-in with a shipped id does not match the integrity table, or when that
// table cannot be used.
const QString version = "Version passt nicht zu Delvane. Original-Plugin verwenden.";
// Also expected for a script plug-in that has main.js but carries a links object, even an empty
// one.
const QString script = "main.js fehlt oder links gesetzt";
// Covers more than the scheme: missing links, user information, an empty host and link keys that
// differ from the commands end here too.
const QString https = "Nur HTTPS-Links erlaubt";
const QString folderExpected = "Ordner erwartet";
const QString notRegular = "Datei zu groß oder kein reguläres Dokument";

QString repeat(const QString& piece, int times)
{
    return piece.repeated(times);
}

// Gives distinct names of equal length: 31 yields c00 to c30. As none repeats, only their number
// can decide a case.
QStringList numbered(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
    return list;
}

// Works on its own copy and replaces a key that is already there, so calls can be nested and a
// case can override one default of a valid manifest.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

QJsonObject setting(const QString& key, const QString& type, const QJsonObject& extra = {})
{
    QJsonObject object { { "key", key }, { "title", "Titel" }, { "type", type } };
    // The extras go in last and therefore win: passing an empty title replaces "Titel".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// A script plug-in with one setting, ready to run.
void scriptWith(PluginFolder& folder, const QJsonArray& settings)
{
    folder.plugin("x.delvane", manifest(with(scriptManifest("probe"), "settings", settings)), { { "main.js", "x" } });
}

// Writes the manifest alone, without main.js, which is what a link plug-in consists of.
void link(PluginFolder& folder, const QJsonObject& object)
{
    folder.plugin("x.delvane", manifest(object));
}

// A manifest padded with blanks to exactly `size` bytes.
QByteArray padded(qsizetype size)
{
    QByteArray bytes = manifest(linkManifest("probe"));
    // Position 1 lies just behind the opening brace, where JSON ignores blanks. The content stays
    // the same and only the size grows: a manifest of 200 bytes padded to 65536 receives 65336
    // blanks. `size` must not be below the original length.
    bytes.insert(1, QByteArray(size - bytes.size(), ' '));
    return bytes;
}

// One row of the table. `setup` fills the folder before the registry reads it, and returns nothing
// because the ASSERT macros need a void function. `expected` is empty, a message without the
// folder name, or the marker "*decode" for failures whose wording comes from the decoder.
struct Case {
    const char* label;
    std::function<void(PluginFolder&)> setup;
    QString expected; // empty: accepted
};

class Validation : public ::testing::TestWithParam<Case> { };

TEST_P(Validation, GivesItsMessage)
{
    TestEnv env;
    PluginFolder folder(env);
    // The folder has to be complete before reload(), because the assertions below judge the result
    // of that one pass.
    GetParam().setup(folder);
    folder.registry->reload();
    const QString expected = GetParam().expected;
    if (expected.isEmpty()) {
        // Compared as a list rather than by size, so a failing case prints the unexpected message.
        EXPECT_EQ(folder.registry->issues(), QStringList());
        EXPECT_EQ(folder.registry->installed().size(), 1);
    } else if (expected == "*decode") {
        // The decoder's own description: it only has to be there and say where.
        ASSERT_EQ(folder.registry->issues().size(), 1);
        // The size check above makes first() valid. Either prefix is accepted, so a case does not
        // tell whether the manifest or one of its settings failed to decode.
        const QString line = folder.registry->issues().first();
        EXPECT_TRUE(line.startsWith("x.delvane · Manifest nicht lesbar: ")
            || line.startsWith("x.delvane · Einstellung nicht lesbar: "))
            << qPrintable(line);
        EXPECT_TRUE(folder.registry->installed().isEmpty());
    } else {
        // The whole list is compared: a second issue for the same folder would fail the case as
        // well.
        EXPECT_EQ(folder.registry->issues(), QStringList { "x.delvane · " + expected });
        EXPECT_TRUE(folder.registry->installed().isEmpty());
    }
}

// Cases at a limit come in pairs, with the last accepted value next to the first rejected one. The
// table copies the message constants while the program starts, so they must stay defined above it.
const Case cases[] = {
    // The folder itself.
    { "PlainFile", [](PluginFolder& f) { f.write("x.delvane", "{}"); }, folderExpected },
    { "LinkToFolder",
        [](PluginFolder& f) {
            // The target is a valid plug-in, but its name lacks the extension, so it is skipped
            // silently. The one issue left is that of the link.
            f.plugin("real", manifest(linkManifest("probe")));
            ASSERT_EQ(::symlink(qPrintable(f.path("real")), qPrintable(f.path("x.delvane"))), 0);
        },
        folderExpected },
    { "ManifestMissing", [](PluginFolder& f) { QDir().mkpath(f.path("x.delvane")); },
        QStringLiteral("Datei oder Verzeichnis nicht gefunden") },
    { "ManifestAtLimit", [](PluginFolder& f) { f.plugin("x.delvane", padded(65536)); }, "" },
    { "ManifestOverLimit", [](PluginFolder& f) { f.plugin("x.delvane", padded(65537)); }, notRegular },
    { "ManifestSymlink",
        [](PluginFolder& f) {
            // The file behind the link is a valid manifest, so the link itself is the sole reason
            // for the rejection.
            f.write("elsewhere.json", manifest(linkManifest("probe")));
            // symlink() does not create parent folders.
            QDir().mkpath(f.path("x.delvane"));
            ASSERT_EQ(::symlink(qPrintable(f.path("elsewhere.json")), qPrintable(f.path("x.delvane/plugin.json"))), 0);
        },
        notRegular },
    // Decoding.
    { "NotJson", [](PluginFolder& f) { f.plugin("x.delvane", "{"); }, "*decode" },
    { "NotAnObject", [](PluginFolder& f) { f.plugin("x.delvane", "[1]"); }, "*decode" },
    { "ApiMissing",
        [](PluginFolder& f) {
            QJsonObject o = linkManifest("probe");
            o.remove("api");
            link(f, o);
        },
        "*decode" },
    { "ApiText", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "api", "1")); }, "*decode" },
    { "ApiFraction", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "api", 1.5)); }, "*decode" },
    { "CommandsNotTexts", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "commands", QJsonArray { 1 })); },
        "*decode" },
    { "IconNumber", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "icon", 3)); }, "*decode" },
    { "NullOptionalsAreAbsent",
        [](PluginFolder& f) {
            // A JSON null in an optional field counts as if the key were absent, whereas a value
            // of the wrong type, such as the number 3 for the icon, fails in decoding.
            link(f,
                with(with(with(linkManifest("probe"), "icon", QJsonValue::Null), "summary", QJsonValue::Null),
                    "settings", QJsonValue::Null));
        },
        "" },
    // The fixed checks of step 5.
    { "Api3", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "api", 3)); }, invalid },
    { "IdOneCharacter", [](PluginFolder& f) { link(f, linkManifest("a")); }, invalid },
    { "IdTwoCharacters", [](PluginFolder& f) { link(f, linkManifest("ab")); }, "" },
    { "IdFortyCharacters", [](PluginFolder& f) { link(f, linkManifest("a" + repeat("b", 39))); }, "" },
    { "IdFortyOneCharacters", [](PluginFolder& f) { link(f, linkManifest("a" + repeat("b", 40))); }, invalid },
    { "IdUpperCase", [](PluginFolder& f) { link(f, linkManifest("aBc")); }, invalid },
    { "IdUnderscore", [](PluginFolder& f) { link(f, linkManifest("a_b")); }, invalid },
    { "IdLeadingDigit", [](PluginFolder& f) { link(f, linkManifest("1ab")); }, invalid },
    { "IdTrailingLineBreak", [](PluginFolder& f) { link(f, linkManifest("abc\n")); }, invalid },
    { "IdChat", [](PluginFolder& f) { link(f, linkManifest("chat")); }, invalid },
    { "IdHyphensAndDigits", [](PluginFolder& f) { link(f, linkManifest("a-9-")); }, "" },
    { "IdNonAsciiLetter", [](PluginFolder& f) { link(f, linkManifest("ab\u00e4")); }, invalid },
    { "CommandLeadingHyphen", [](PluginFolder& f) { link(f, linkManifest("probe", { "-go" })); }, invalid },
    { "NameEmpty", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "name", "")); }, invalid },
    // Each of these is one character made of several code points.
    { "NameSixtyFourCharacters",
        [](PluginFolder& f) { link(f, with(linkManifest("probe"), "name", repeat("👍🏽", 64))); }, "" },
    { "NameSixtyFiveCharacters",
        [](PluginFolder& f) { link(f, with(linkManifest("probe"), "name", repeat("e\u0301", 65))); }, invalid },
    { "CommandsEmpty", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "commands", QJsonArray())); },
        invalid },
    { "ThirtyCommands", [](PluginFolder& f) { link(f, linkManifest("probe", numbered(30))); }, "" },
    { "ThirtyOneCommands", [](PluginFolder& f) { link(f, linkManifest("probe", numbered(31))); }, invalid },
    { "CommandTwice",
        [](PluginFolder& f) {
            // The name is valid by itself; only its repetition breaks the rule.
            link(f, with(linkManifest("probe"), "commands", QJsonArray { "go", "go" }));
        },
        invalid },
    { "CommandUpperCase", [](PluginFolder& f) { link(f, linkManifest("probe", { "Go" })); }, invalid },
    { "IconSeventyNine", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "icon", repeat("i", 79))); }, "" },
    { "IconEighty", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "icon", repeat("i", 80))); }, invalid },
    { "Keywords499", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "keywords", repeat("ä", 499))); }, "" },
    { "Keywords500", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "keywords", repeat("k", 500))); },
        invalid },
    { "Summary255", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "summary", repeat("s", 255))); }, "" },
    { "Summary256", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "summary", repeat("s", 256))); },
        invalid },
    // Widget command.
    { "WidgetOnLinkPlugin", [](PluginFolder& f) { link(f, with(linkManifest("probe"), "widgetCommand", "go")); },
        widget },
    { "WidgetUndeclared",
        [](PluginFolder& f) {
            // main.js is supplied so that a missing script cannot be the cause. "other" is a
            // well-formed command name that the manifest does not declare.
            f.plugin(
                "x.delvane", manifest(with(scriptManifest("probe"), "widgetCommand", "other")), { { "main.js", "x" } });
        },
        widget },
    { "WidgetDeclared",
        [](PluginFolder& f) {
            f.plugin(
                "x.delvane", manifest(with(scriptManifest("probe"), "widgetCommand", "go")), { { "main.js", "x" } });
        },
        "" },
    // Settings.
    { "TwentySettings",
        [](PluginFolder& f) {
            // Twenty settings, k0 to k19, are the most a plug-in may have.
            QJsonArray list;
            for (int i = 0; i < 20; ++i)
                list << setting(QStringLiteral("k%1").arg(i), "text");
            scriptWith(f, list);
        },
        "" },
    { "TwentyOneDistinctSettings",
        [](PluginFolder& f) {
            // All 21 keys differ, yet the expected message is the one about unique names: the
            // limit on the number and the check for duplicates share it.
            QJsonArray list;
            for (int i = 0; i < 21; ++i)
                list << setting(QStringLiteral("k%1").arg(i), "text");
            scriptWith(f, list);
        },
        unique },
    { "SettingKeyTwice",
        [](PluginFolder& f) {
            // The types differ on purpose: the key alone decides whether two settings clash.
            scriptWith(f, { setting("lang", "text"), setting("lang", "toggle") });
        },
        unique },
    { "SettingWithoutType",
        [](PluginFolder& f) {
            // Built by hand because setting() always adds a type. A missing type already fails in
            // decoding, while an unknown one such as "number" decodes and is turned down by the
            // later check.
            scriptWith(f, { QJsonObject { { "key", "lang" }, { "title", "Sprache" } } });
        },
        "*decode" },
    { "SettingKeyUpperCase", [](PluginFolder& f) { scriptWith(f, { setting("Lang", "text") }); }, badSetting },
    { "SettingKeyOneLetter", [](PluginFolder& f) { scriptWith(f, { setting("k", "text") }); }, "" },
    { "SettingKeyEveryKindOfCharacter", [](PluginFolder& f) { scriptWith(f, { setting("kZ_9-", "text") }); }, "" },
    { "SettingKeyLeadingUnderscore", [](PluginFolder& f) { scriptWith(f, { setting("_k", "text") }); }, badSetting },
    { "SettingKeyEmpty", [](PluginFolder& f) { scriptWith(f, { setting("", "text") }); }, badSetting },
    { "SettingKeyFortyCharacters", [](PluginFolder& f) { scriptWith(f, { setting("k" + repeat("A", 39), "text") }); },
        "" },
    { "SettingKeyFortyOne", [](PluginFolder& f) { scriptWith(f, { setting("k" + repeat("A", 40), "text") }); },
        badSetting },
    { "SettingTitleEmpty",
        [](PluginFolder& f) {
            scriptWith(f, { setting("k", "text", { { "title", "" } }) });
        },
        badSetting },
    { "SettingTitle81",
        [](PluginFolder& f) {
            // An 81-character title is refused with the same message as an empty one.
            scriptWith(f, { setting("k", "text", { { "title", repeat("t", 81) } }) });
        },
        badSetting },
    { "SettingTypeUnknown", [](PluginFolder& f) { scriptWith(f, { setting("k", "number") }); }, badSetting },
    { "SettingFallback500",
        [](PluginFolder& f) {
            // The limit is inclusive here: 500 passes and 501 fails. For keywords in the manifest
            // it is exclusive, so 499 passes and 500 fails.
            scriptWith(f, { setting("k", "text", { { "defaultValue", repeat("d", 500) } }) });
        },
        "" },
    { "SettingFallback501",
        [](PluginFolder& f) {
            scriptWith(f, { setting("k", "text", { { "defaultValue", repeat("d", 501) } }) });
        },
        badSetting },
    { "ToggleWithoutDefault", [](PluginFolder& f) { scriptWith(f, { setting("k", "toggle") }); }, "" },
    { "ToggleDefaultYes",
        [](PluginFolder& f) {
            // A toggle may leave out its default, but "yes" is not accepted as one.
            scriptWith(f, { setting("k", "toggle", { { "defaultValue", "yes" } }) });
        },
        badSetting },
    { "ChoiceWithoutDefault",
        [](PluginFolder& f) {
            // Without a default the first choice, here "DE", serves as the fallback.
            scriptWith(f, { setting("k", "choice", { { "choices", QJsonArray { "DE", "EN" } } }) });
        },
        "" },
    { "ChoiceWithoutChoices",
        [](PluginFolder& f) {
            // A default does not make up for the missing list of choices.
            scriptWith(f, { setting("k", "choice", { { "defaultValue", "DE" } }) });
        },
        badSetting },
    { "ChoiceEmptyChoices",
        [](PluginFolder& f) {
            // An empty list is treated like a missing one.
            scriptWith(f, { setting("k", "choice", { { "choices", QJsonArray() } }) });
        },
        badSetting },
    { "ChoiceDefaultNotAChoice",
        [](PluginFolder& f) {
            // If a default is given, it has to be one of the choices.
            scriptWith(
                f, { setting("k", "choice", { { "choices", QJsonArray { "DE", "EN" } }, { "defaultValue", "FR" } }) });
        },
        badSetting },
    { "ChoiceRepeated",
        [](PluginFolder& f) {
            scriptWith(f, { setting("k", "choice", { { "choices", QJsonArray { "DE", "DE" } } }) });
        },
        badSetting },
    { "ChoiceForty",
        [](PluginFolder& f) {
            // Forty choices, "0" to "39", are still accepted. They are made into texts because a
            // number in the list would be a different JSON type.
            QJsonArray choices;
            for (int i = 0; i < 40; ++i)
                choices << QString::number(i);
            scriptWith(f, { setting("k", "choice", { { "choices", choices } }) });
        },
        "" },
    { "ChoiceFortyOne",
        [](PluginFolder& f) {
            QJsonArray choices;
            for (int i = 0; i < 41; ++i)
                choices << QString::number(i);
            scriptWith(f, { setting("k", "choice", { { "choices", choices } }) });
        },
        badSetting },
    { "TextWithChoices",
        [](PluginFolder& f) {
            // Choices on a text setting are tolerated, and the first of them then becomes its
            // fallback.
            scriptWith(f, { setting("k", "text", { { "choices", QJsonArray { "a" } } }) });
        },
        "" },
    // Script plug-ins.
    { "ScriptWithoutMainJs", [](PluginFolder& f) { f.plugin("x.delvane", manifest(scriptManifest("probe"))); },
        script },
    { "ScriptWithEmptyLinks",
        [](PluginFolder& f) {
            // An empty links object still counts as present, which is not allowed next to a
            // script. main.js exists, so it is not the reason for the message.
            f.plugin(
                "x.delvane", manifest(with(scriptManifest("probe"), "links", QJsonObject())), { { "main.js", "x" } });
        },
        script },
    // Link plug-ins.
    { "LinkValid", [](PluginFolder& f) { link(f, linkManifest("probe")); }, "" },
    { "LinkMissing",
        [](PluginFolder& f) {
            // Without links and without main.js the folder is still judged as a link plug-in,
            // hence the message about links.
            QJsonObject o = linkManifest("probe");
            o.remove("links");
            link(f, o);
        },
        https },
    { "LinkPlainHttp",
        [](PluginFolder& f) {
            link(f, with(linkManifest("probe"), "links", QJsonObject { { "go", "http://example.org/" } }));
        },
        https },
    { "LinkUpperCaseScheme",
        [](PluginFolder& f) {
            // Schemes ignore case by the URL standard, but lower case is required here.
            // QUrl::scheme() returns lower case, so a check on that value alone would accept this
            // link.
            link(f, with(linkManifest("probe"), "links", QJsonObject { { "go", "HTTPS://example.org/" } }));
        },
        https },
    { "LinkFileScheme",
        [](PluginFolder& f) {
            link(f, with(linkManifest("probe"), "links", QJsonObject { { "go", "file:///etc/passwd" } }));
        },
        https },
    { "LinkNoHost",
        [](PluginFolder& f) {
            // Three slashes leave the host empty, although the scheme is right.
            link(f, with(linkManifest("probe"), "links", QJsonObject { { "go", "https:///x" } }));
        },
        https },
    { "LinkUserName",
        [](PluginFolder& f) {
            // Whatever stands before the @ is user information. It is refused even without a
            // password; the next case adds one.
            link(f, with(linkManifest("probe"), "links", QJsonObject { { "go", "https://me@example.org/" } }));
        },
        https },
    { "LinkPassword",
        [](PluginFolder& f) {
            link(f, with(linkManifest("probe"), "links", QJsonObject { { "go", "https://me:pw@example.org/" } }));
        },
        https },
    { "LinkKeysDiffer",
        [](PluginFolder& f) {
            // The number of links equals the number of commands, so comparing counts would not be
            // enough: the names have to match.
            link(f, with(linkManifest("probe"), "links", QJsonObject { { "other", "https://example.org/" } }));
        },
        https },
    { "LinkForOneOfTwoCommands",
        [](PluginFolder& f) {
            // The link present is valid, but "bb" has none. Every command needs its own.
            link(f,
                with(linkManifest("probe", { "aa", "bb" }), "links", QJsonObject { { "aa", "https://example.org/" } }));
        },
        https },
};

// GoogleTest appends this to the test name, so labels must be unique and consist of ASCII letters,
// digits and underscores.
std::string label(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Manifest, Validation, ::testing::ValuesIn(cases), label);

// Plain tests with this suite name do not use the fixture class above; the parameterised ones run
// as Manifest/Validation, so the two do not collide.
TEST(Validation, ExtensionlessEntriesAreSkippedSilently)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.plugin("probe", manifest(linkManifest("probe")));
    // Both folders hold valid manifests with different ids, so neither content nor a duplicate
    // could explain the silence. The extension has to be at the very end of the name.
    folder.plugin("probe.delvane.bak", manifest(linkManifest("other")));
    folder.write("notes.txt", "x");
    folder.registry->reload();
    EXPECT_TRUE(folder.registry->installed().isEmpty());
    EXPECT_TRUE(folder.registry->issues().isEmpty());
}

TEST(Validation, SecondFolderWithTheSameIdIsRejected)
{
    TestEnv env;
    PluginFolder folder(env);
    // The folder that sorts last is written first, so the order of creation cannot produce the
    // expected result by chance.
    folder.plugin("b.delvane", manifest(linkManifest("same")));
    folder.plugin("a.delvane", manifest(with(linkManifest("same"), "name", "Erster")));
    folder.registry->reload();
    ASSERT_EQ(folder.registry->installed().size(), 1);
    // Both plug-ins share the id, so only the name tells which one was kept.
    EXPECT_EQ(folder.registry->installed().first().name, "Erster");
    EXPECT_EQ(folder.registry->issues(), QStringList { "b.delvane · " + invalid });
}

// A folder whose name is no UTF-8 is named in its issue, its odd bytes written
// out, and nothing else of the folder is lost: its neighbours load as before.
struct OddName {
    const char* label;
    QByteArray raw;
    QString shown;
};

class FolderNames : public ::testing::TestWithParam<OddName> { };

// Uses POSIX calls with plain bytes, since a path held in a QString could not carry these names. A
// failed ASSERT leaves only this helper, not the test that called it.
void makeRaw(const QByteArray& folder, const QByteArray& bytes)
{
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0) << folder.constData();
    const QByteArray file = folder + "/plugin.json";
    // O_EXCL makes the call fail if the file already exists, so a case cannot write into the
    // leftovers of another one.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

TEST_P(FolderNames, NotUtf8IsAnIssueOfItsOwn)
{
    TestEnv env;
    PluginFolder folder(env);
    // The root is turned into bytes once; the odd name is then appended without any further
    // conversion.
    const QByteArray root = QFile::encodeName(folder.path()) + "/";
    makeRaw(root + GetParam().raw, manifest(linkManifest("odd")));
    // This name is not ASCII but valid UTF-8, which shows that an accent alone is no reason for
    // rejection.
    folder.plugin("café.delvane", manifest(linkManifest("good")));
    makeRaw(root + "\xFF-notes", "{}"); // not named like a plug-in: nobody's business

    folder.registry->reload();
    EXPECT_EQ(folder.registry->issues(),
        QStringList { GetParam().shown + " · Ordnername ist kein gültiges UTF-8. Bitte den Ordner umbenennen." });
    // Stops the test here on a mismatch, because the next line takes the first entry.
    ASSERT_EQ(ids(folder.registry->installed()), QStringList { "good" });
    EXPECT_TRUE(QFileInfo(*folder.registry->installed().first().dir + "/plugin.json").isFile());
    EXPECT_FALSE(folder.registry->enabled("odd"));
}

// Each row breaks UTF-8 in its own way; in the second, for example, a three-byte sequence ends
// after two bytes. The last one shows that valid neighbours stay readable: ü is kept and only \xDF
// is written out. Its literal is in two pieces because the following e would otherwise be read as
// another hex digit.
const OddName oddNames[] = {
    { "Latin1", "caf\xE9.delvane", "caf\\xE9.delvane" },
    { "CutSequence", "ok-\xE2\x82.delvane", "ok-\\xE2\\x82.delvane" },
    { "Surrogate", "\xED\xA0\x80x.delvane", "\\xED\\xA0\\x80x.delvane" },
    { "Overlong", "\xC0\xAFx.delvane", "\\xC0\\xAFx.delvane" },
    { "LeadByteAmongLetters",
        "gr\xC3\xBC\xDF"
        "e.delvane",
        "grü\\xDFe.delvane" },
};

INSTANTIATE_TEST_SUITE_P(Validation, FolderNames, ::testing::ValuesIn(oddNames),
    [](const ::testing::TestParamInfo<OddName>& info) { return std::string(info.param.label); });

TEST(Validation, FoldersAreCheckedInCodePointOrder)
{
    TestEnv env;
    PluginFolder folder(env);
    // Needs a file system that tells upper from lower case, as b and B become separate folders.
    // Ids allow no upper case, so the folder B gets the id "id-bu" and b gets "id-b".
    for (const QString name : { "b", "B", "a", "Z" })
        folder.plugin(
            name + ".delvane", manifest(linkManifest("id-" + name.toLower() + (name.at(0).isUpper() ? "u" : ""))));
    folder.registry->reload();
    // Upper-case letters have lower code points: B, Z, a, b. A sort by locale or without regard to
    // case would give another order.
    EXPECT_EQ(ids(folder.registry->installed()), QStringList({ "id-bu", "id-zu", "id-a", "id-b" }));
}

// ---- Built-in and first-party plug-ins against the integrity table ----------

struct Shipped {
    const char* label;
    const char* id;
    std::function<void(PluginFolder&)> change; // after the shipped copy
    QString expected;
};

class Integrity : public ::testing::TestWithParam<Shipped> { };

// Adds a blank in front of the "name" key. The JSON means the same as before, so only a comparison
// of the bytes can notice it. The key has to be present in the input.
QByteArray oneByteChanged(QByteArray bytes)
{
    const qsizetype at = bytes.indexOf("\"name\"");
    bytes.insert(at, ' ');
    return bytes;
}

TEST_P(Integrity, DecidesOnTheShippedBytes)
{
    TestEnv env;
    PluginFolder folder(env);
    folder.shipped(GetParam().id);
    // Calling an empty std::function throws, so rows with nullptr skip this step.
    if (GetParam().change)
        GetParam().change(folder);
    folder.registry->reload();
    // Issues are listed under the folder name, which stays the same even if a case changes the id
    // inside the manifest.
    const QString name = QString::fromLatin1(GetParam().id) + ".delvane";
    if (GetParam().expected.isEmpty()) {
        EXPECT_EQ(folder.registry->issues(), QStringList());
        ASSERT_EQ(folder.registry->installed().size(), 1);
    } else {
        EXPECT_EQ(folder.registry->issues(), QStringList { name + " · " + GetParam().expected });
        EXPECT_TRUE(folder.registry->installed().isEmpty());
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Reads the complete file before writing it again, so the path must already exist in the copied
// folder.
void rewrite(PluginFolder& f, const QString& relative, const std::function<QByteArray(QByteArray)>& change)
{
    f.write(relative, change(fileBytes(f.path(relative))));
}

const Shipped shipped[] = {
    { "BuiltInAsShipped", "tiling", nullptr, "" },
    { "FirstPartyAsShipped", "slack", nullptr, "" },
    { "DockAsShipped", "dock", nullptr, "" },
    { "BuiltInOneByteMore", "tiling", [](PluginFolder& f) { rewrite(f, "tiling.delvane/plugin.json", oneByteChanged); },
        version },
    { "BuiltInAsApi2", "awake",
        [](PluginFolder& f) {
            // The pattern has to match the spacing of the shipped file. Without a match the bytes
            // would stay as shipped and the case would fail because the plug-in is accepted.
            rewrite(f, "awake.delvane/plugin.json", [](QByteArray b) { return b.replace("\"api\": 1", "\"api\": 2"); });
        },
        version },
    { "BuiltInWithLinks", "awake",
        [](PluginFolder& f) {
            rewrite(f, "awake.delvane/plugin.json",
                [](QByteArray b) { return b.replace("{", "{\"links\": {\"wach\": \"https://example.org/\"},"); });
        },
        version },
    { "ModuleChanged", "quarn",
        [](PluginFolder& f) { rewrite(f, "quarn.delvane/main.mjs", [](QByteArray b) { return b + "\n"; }); }, version },
    { "ModuleReplaced", "slack", [](PluginFolder& f) { f.write("slack.delvane/main.mjs", "throw Error()"); }, version },
    { "ModuleMissing", "slack", [](PluginFolder& f) { QFile::remove(f.path("slack.delvane/main.mjs")); },
        QStringLiteral("Datei oder Verzeichnis nicht gefunden") },
    { "TableMissing", "tiling", [](PluginFolder& f) { f.registry->modulesTable = f.path("none.plist"); }, version },
    { "TableNotADictionaryOfTexts", "tiling",
        [](PluginFolder& f) {
            // Well-formed, but the value is a number instead of a text. The plug-in is untouched,
            // so the rejection shows that an unusable table does not let a shipped id pass.
            f.write("table.plist", "<plist><dict><key>tiling</key><integer>1</integer></dict></plist>");
            f.registry->modulesTable = f.path("table.plist");
        },
        version },
    { "ClaimedFirstPartyId", "handbuch",
        [](PluginFolder& f) {
            // Only the manifest changes: the folder keeps its name while the id inside becomes
            // that of another shipped plug-in.
            rewrite(f, "handbuch.delvane/plugin.json",
                [](QByteArray b) { return b.replace("\"handbuch\",", "\"slack\","); });
            // With a module in place the case cannot end in the message about a missing file,
            // which ModuleMissing expects.
            f.write("handbuch.delvane/main.mjs", "throw Error()");
        },
        version },
};

// A separate function because the parameter type differs from that of the first table.
std::string shippedLabel(const ::testing::TestParamInfo<Shipped>& info)
{
    return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Manifest, Integrity, ::testing::ValuesIn(shipped), shippedLabel);

TEST(Integrity, TableParsesOnlyDictionariesOfTexts)
{
    EXPECT_EQ(Plugins::parseTable("<plist><dict><key>a</key><string>1</string></dict></plist>"),
        (QHash<QString, QString> { { "a", "1" } }));
    EXPECT_TRUE(Plugins::parseTable("<plist><array/></plist>").isEmpty());
    EXPECT_TRUE(Plugins::parseTable("<plist><dict><key>a</key></dict></plist>").isEmpty());
    // The pair is complete but the document breaks off. Nothing read up to that point is kept, so
    // a truncated table never counts in part.
    EXPECT_TRUE(Plugins::parseTable("<plist><dict><key>a</key><string>1</string>").isEmpty());
    EXPECT_TRUE(Plugins::parseTable("not xml").isEmpty());
}

// ---- Revision and setting values --------------------------------------------

TEST(Manifest, RevisionFollowsEveryByteAndKeepsValuesApart)
{
    TestEnv env;
    PluginFolder folder(env);
    // The exact bytes are kept because the revision is compared with their hash further down.
    const QByteArray text = manifest(with(scriptManifest("prefcheck", { "test" }), "settings",
        QJsonArray {
            setting("lang", "choice", { { "choices", QJsonArray { "DE", "EN" } }, { "defaultValue", "DE" } }) }));
    folder.plugin("prefcheck.delvane", text, { { "main.js", "x" } });
    folder.registry->reload();
    ASSERT_EQ(folder.registry->installed().size(), 1);
    // A copy, since it is still needed after the second reload().
    const PluginInfo first = folder.registry->installed().first();
    // The revision is the SHA-256 of the manifest bytes in lower-case hex, not of the decoded
    // content.
    EXPECT_EQ(first.revision, QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(first.values(pref()), (QMap<QString, QString> { { "lang", "DE" } }));

    // "extra" is stored but not declared as a setting, so it does not show up in the values.
    pref().setStringMap(first.settingsKey(), { { "lang", "EN" }, { "extra", "x" } });
    EXPECT_EQ(first.values(pref()), (QMap<QString, QString> { { "lang", "EN" } }));
    // A stored value is used as it is, even when it is no longer a choice.
    pref().setStringMap(first.settingsKey(), { { "lang", "FR" } });
    EXPECT_EQ(first.values(pref()), (QMap<QString, QString> { { "lang", "FR" } }));

    // The trailing blank leaves the JSON unchanged but alters the hash.
    folder.plugin("prefcheck.delvane", text + " ", { { "main.js", "x" } });
    folder.registry->reload();
    const PluginInfo second = folder.registry->installed().first();
    EXPECT_NE(second.revision, first.revision);
    // "FR" is still stored for the first revision, yet the second starts from its default: a
    // changed manifest does not take over earlier values.
    EXPECT_EQ(second.values(pref()), (QMap<QString, QString> { { "lang", "DE" } }));
}

TEST(Manifest, ValuesIgnoreAStoredValueOfTheWrongShape)
{
    TestEnv env;
    PluginInfo info = PluginInfo::decode(manifest(
        with(scriptManifest("probe"), "settings", QJsonArray { setting("on", "toggle"), setting("name", "text") })));
    // Puts a plain text where a map is expected. Reading then falls back to the defaults, "false"
    // for the toggle and an empty text for the other.
    pref().setString(info.settingsKey(), "kein Wörterbuch");
    EXPECT_EQ(info.values(pref()), (QMap<QString, QString> { { "on", "false" }, { "name", "" } }));
    // A plug-in without settings gives an empty map.
    EXPECT_TRUE(PluginInfo::decode(manifest(scriptManifest("probe"))).values(pref()).isEmpty());
}

TEST(Manifest, FallbacksFollowTheType)
{
    // The rows show the order of precedence: the given default, then the first choice whatever the
    // type, then "false" for a toggle or an empty text.
    struct Row {
        QJsonObject setting;
        QString fallback;
    } rows[] = {
        { setting("k", "text"), "" },
        { setting("k", "toggle"), "false" },
        { setting("k", "choice", { { "choices", QJsonArray { "b", "a" } } }), "b" },
        { setting("k", "text", { { "choices", QJsonArray { "first" } } }), "first" },
        { setting("k", "toggle", { { "defaultValue", "true" } }), "true" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(PluginSetting::decode(row.setting).fallback(), row.fallback);
}

TEST(Manifest, DuplicateSettingFailsValidationDirectly)
{
    PluginInfo info = PluginInfo::decode(
        R"({"api":2,"id":"prefcheck","name":"Example","commands":["test"],"settings":[{"key":"lang","title":"Sprache","type":"choice","choices":["DE","EN"],"defaultValue":"DE"}]})");
    // The unchanged settings have to pass first, so that the later failure can only come from the
    // duplicate.
    EXPECT_NO_THROW(PluginSetting::validate(info));
    EXPECT_TRUE(info.configurable());
    // Added after decoding, which exercises the validation without the registry around it.
    info.settings->append(info.settings->first());
    EXPECT_EQ(failureOf([&] { PluginSetting::validate(info); }), unique);
}

TEST(Manifest, StoreTextsAndConfigurable)
{
    // A plug-in's own icon and summary win. Without them some ids have fixed texts, and the rest
    // get the puzzle piece and their commands joined, so a and b become "/a · /b". Some ids count
    // as configurable although no row declares settings.
    struct Row {
        QString id;
        std::optional<QString> icon, summary;
        QStringList commands;
        QString storeIcon, detail;
        bool configurable;
    } rows[] = {
        { "quarn", {}, {}, { "agents" }, "square.stack.3d.up", "Agenten und Chats auf deinem Mac", true },
        { "dock", {}, {}, { "dock" }, "dock.rectangle", "Fenstervorschau, App-Leiste und Downloads", true },
        { "slack", {}, {}, { "slack" }, "number", "Channels, Posteingang und Benachrichtigungen", true },
        { "handbuch", {}, {}, { "handbuch" }, "book", "Anleitung im Browser öffnen", false },
        { "probe", {}, {}, { "a", "b" }, "puzzlepiece.extension", "/a · /b", false },
        { "probe", "star", "Eigener Text", { "a" }, "star", "Eigener Text", false },
        { "tiling", {}, {}, { "wm" }, "puzzlepiece.extension", "/wm", true },
        { "awake", {}, {}, { "wach" }, "puzzlepiece.extension", "/wach", false },
    };
    for (const Row& row : rows) {
        // Filled by hand, so the three results depend on these fields alone and no folder or
        // preferences are involved.
        PluginInfo info;
        info.id = row.id;
        info.icon = row.icon;
        info.summary = row.summary;
        info.commands = row.commands;
        EXPECT_EQ(info.storeIcon(), row.storeIcon) << qPrintable(row.id);
        EXPECT_EQ(info.detail(), row.detail) << qPrintable(row.id);
        EXPECT_EQ(info.configurable(), row.configurable) << qPrintable(row.id);
    }
}

} // namespace
