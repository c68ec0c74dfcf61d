/*
 * Builds application bundles and desktop entries in a temporary folder, scans them, and checks
 * which names, paths and search keys come out and in what order. The catalogue tests write files
 * through TestEnv first, then call applicationCatalog and read the result by index, so each index
 * depends on the sorted list of shown names checked just before it. The matching tests skip the
 * disk and use hand-made entries, whose keys are folded here. Keys and queries meet in folded
 * form, which is why a search finds an application under a name it does not show.
 */
#include "panel/AppCatalog.h"
#include "base/TextFold.h"
#include "panel/FileIndex.h"
#include "support/Printers.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

namespace {
// Keeps the list's order, so comparing the result checks the sorting as well as the contents.
QStringList namesOf(const QList<AppEntry>& apps)
{
    QStringList names;
    for (const AppEntry& app : apps)
        names << app.entry.name;
    return names;
}

QStringList namesOf(const QList<Entry>& entries)
{
    QStringList names;
    for (const Entry& entry : entries)
        names << entry.name;
    return names;
}

// A null name leaves its key out of the plist, while an empty one still writes an empty string
// element. The default argument is null, but "" is not, so infoPlist("Mail") has no CFBundleName
// and infoPlist("  \n", "") has a blank one.
QByteArray infoPlist(const QByteArray& displayName, const QByteArray& bundleName = {})
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                      "<key>CFBundleIdentifier</key><string>local.test</string>\n"
                      "<key>LSUIElement</key><true/>\n";
    if (!displayName.isNull())
        body += "<key>CFBundleDisplayName</key><string>" + displayName + "</string>\n";
    if (!bundleName.isNull())
        body += "<key>CFBundleName</key><string>" + bundleName + "</string>\n";
    return body + "</dict></plist>\n";
}

// Makes one key per candidate, in the given order and without removing duplicates. "Über Mac"
// becomes "uber mac", which is what a folded query is compared with.
AppEntry app(const QString& name, const QStringList& candidates)
{
    AppEntry entry;
    entry.entry = makeEntry(name, "/Applications/" + name + ".app");
    for (const QString& candidate : candidates)
        entry.keys << foldText(cleanName(candidate));
    return entry;
}
} // namespace

TEST(AppCatalog, DepthCapitalsHelpersAndHiddenEntries)
{
    TestEnv env;
    // Deep.app lies two folders below the root and is found; TooDeep.app lies three below and is
    // not. Bundles inside another bundle, a framework or a dot folder stay out too.
    for (const char* dir : { "apps/Top.app", "apps/Utilities/Terminal.app", "apps/Vendor/Suite/Deep.app",
             "apps/Vendor/Suite/Tools/TooDeep.app", "apps/LOUD.APP", "apps/Host.app/Contents/Helpers/Helper.app",
             "apps/.Hidden.app", "apps/.folder/InHidden.app", "apps/Kit.framework/Inner.app" })
        QDir().mkpath(env.path(dir));
    env.write("apps/notes.txt", "not an application");
    QDir().mkpath(env.path("apps") + QString::fromUtf8("/Caf\xC3\xA9.app"));
    // A name that is not UTF-8 (Latin-1 "Café.app") is passed over.
    ASSERT_EQ(::mkdir((QFile::encodeName(env.path("apps")) + "/Caf\xE9.app").constData(), 0700), 0);
    // The second root does not exist; it must add nothing and not spoil the first.
    const QList<AppEntry> apps = applicationCatalog({ env.path("apps"), env.path("missing") });
    EXPECT_EQ(namesOf(apps), (QStringList { "Café", "Deep", "Host", "LOUD", "Terminal", "Top" }));
    // The extension is recognised in capitals and cut from the name, but the path keeps its
    // spelling on disk.
    EXPECT_EQ(apps[3].entry.path, env.path("apps/LOUD.APP"));
    EXPECT_EQ(apps[3].keys, QStringList { "loud" });
    EXPECT_EQ(apps[0].keys, QStringList { "cafe" });
}

TEST(AppCatalog, NamesAndKeysOfBundles)
{
    TestEnv env;
    env.write("apps/Calc.app/Contents/Info.plist", infoPlist("Rechner", "Calculator"));
    env.write("apps/Build.app/Contents/Info.plist", infoPlist("$(PRODUCT_NAME)", "Builder"));
    env.write("apps/Soft.app/Contents/Info.plist",
        infoPlist("Wör\xC2\xAD"
                  "ter\xC2\xAD"));
    // Both names are present but blank, so neither may win over the file name.
    env.write("apps/Blank.app/Contents/Info.plist", infoPlist("  \n", ""));
    env.write("apps/Broken.app/Contents/Info.plist", "<plist><dict><key>CFBundleDisplayName");
    env.write("apps/Binary.app/Contents/Info.plist", "bplist00garbage");
    const QList<AppEntry> apps = applicationCatalog({ env.path("apps") });
    // Sorted by shown name, not file name: Calc.app is at 4 as "Rechner" and Build.app at 3 as
    // "Builder".
    ASSERT_EQ(namesOf(apps), (QStringList { "Binary", "Blank", "Broken", "Builder", "Rechner", "Wörter" }));

    const AppEntry& calc = apps[4];
    EXPECT_EQ(calc.entry.path, env.path("apps/Calc.app"));
    EXPECT_EQ(calc.entry.lower, "rechner");
    // Keys run from display name to bundle name to file name, each folded.
    EXPECT_EQ(calc.keys, (QStringList { "rechner", "calculator", "calc" }));
    // The unresolved build variable gives way to the bundle name.
    EXPECT_EQ(apps[3].keys, (QStringList { "builder", "build" }));
    // Soft hyphens leave the shown name and the keys.
    EXPECT_EQ(apps[5].keys, (QStringList { "worter", "soft" }));
    // Unreadable or empty names fall back to the file name.
    EXPECT_EQ(apps[0].keys, QStringList { "binary" });
    EXPECT_EQ(apps[1].keys, QStringList { "blank" });
    EXPECT_EQ(apps[2].keys, QStringList { "broken" });

    // Found under both the localized name and the file name.
    EXPECT_EQ(namesOf(matches(apps, "rechner")), QStringList { "Rechner" });
    EXPECT_EQ(namesOf(matches(apps, "calc")), QStringList { "Rechner" });
}

TEST(AppCatalog, LocalizedBundleName)
{
    TestEnv env;
    env.write("apps/Mail.app/Contents/Info.plist", infoPlist("Mail"));
    // UTF-16 with a byte-order mark, as the strings files of bundles usually are.
    const QString strings = QStringLiteral("/* localized */\n\"CFBundleDisplayName\" = \"Post\\u00E4mter\";\n");
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(strings.utf16()), strings.size() * 2);
    env.write("apps/Mail.app/Contents/Resources/de.lproj/InfoPlist.strings", utf16);
    env.write("apps/Mail.app/Contents/Resources/fr.lproj/InfoPlist.strings", "\"CFBundleDisplayName\" = \"Courrier\";");

    // Holds the current default locale, to be put back right after the entry is read so that later
    // tests do not run in German.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const AppEntry mail(env.path("apps/Mail.app"));
    QLocale::setDefault(previous);
    EXPECT_EQ(mail.entry.name, "Postämter");
    // Info.plist and the file name both give "mail", yet it stands only once.
    EXPECT_EQ(mail.keys, (QStringList { "postamter", "mail" }));
}

TEST(AppCatalog, SortingAndDuplicates)
{
    TestEnv env;
    for (const char* dir :
        { "one/Notes 10.app", "one/Notes 2.app", "one/banana.app", "one/Apple.app", "two/Apple.app" })
        QDir().mkpath(env.path(dir));
    const QList<AppEntry> apps = applicationCatalog({ env.path("one"), env.path("two") });
    // Digits compare as numbers, so 2 comes before 10, and case is ignored, so "banana" falls
    // between "Apple" and "Notes".
    EXPECT_EQ(namesOf(apps), (QStringList { "Apple", "Apple", "banana", "Notes 2", "Notes 10" }));
    // Equal names keep root order.
    EXPECT_EQ(apps[0].entry.path, env.path("one/Apple.app"));
    EXPECT_EQ(apps[1].entry.path, env.path("two/Apple.app"));
}

TEST(AppCatalog, DesktopEntries)
{
    TestEnv env;
    ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    // The order of these folders is their precedence: an entry in system hides one with the same
    // id in vendor.
    ScopedEnv dirs("XDG_DATA_DIRS", (env.path("system") + ":" + env.path("vendor")).toLocal8Bit());
    // Has no name and is hidden, yet it still claims its id, so the system entry of the same file
    // name stays out as well.
    env.write(".local/share/applications/hidden-by-user.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
    // "\s" in a value stands for a space, giving "Feuer fuchs". The Name in the later action group
    // must not replace the one from the main group.
    env.write("system/applications/firefox.desktop",
        "# comment\n[Desktop Entry]\nType=Application\nName=Firefox\nName[de]=Feuer\\sfuchs\nName[fr]=Renard\n"
        "Exec=firefox %u\n[Desktop Action new]\nName=Neues Fenster\n");
    env.write("system/applications/hidden-by-user.desktop", "[Desktop Entry]\nType=Application\nName=Gone\n");
    env.write(
        "system/applications/nodisplay.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
    env.write("system/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Website\nURL=https://x\n");
    // A subfolder joins the id with a dash: kde/org.kde.edit.desktop has the id
    // kde-org.kde.edit.desktop and so shadows the vendor file of that name.
    env.write("system/applications/kde/org.kde.edit.desktop", "[Desktop Entry]\nType=Application\nName=Editor\n");
    env.write("system/applications/.secret.desktop", "[Desktop Entry]\nType=Application\nName=Secret\n");
    env.write("vendor/applications/firefox.desktop", "[Desktop Entry]\nType=Application\nName=Shadowed\n");
    env.write("vendor/applications/kde-org.kde.edit.desktop", "[Desktop Entry]\nType=Application\nName=Shadowed too\n");
    env.write("vendor/applications/nameless.desktop", "[Desktop Entry]\nType=Application\n");

    const QStringList roots = applicationRoots();
    EXPECT_EQ(roots.mid(0, 3), (QStringList { "/Applications", "/System/Applications", env.path("Applications") }));
    EXPECT_EQ(roots.mid(3),
        (QStringList {
            env.path(".local/share/applications"), env.path("system/applications"), env.path("vendor/applications") }));
    // Leaves out the first three roots, so bundles installed on the machine cannot enter the
    // result.
    const QList<AppEntry> apps = applicationCatalog(roots.mid(3));
    EXPECT_EQ(namesOf(apps), (QStringList { "Editor", "Feuer fuchs", "nameless" }));
    // Stops here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[1].entry.path, env.path("system/applications/firefox.desktop"));
    EXPECT_EQ(apps[1].keys, (QStringList { "feuer fuchs", "firefox" }));
    EXPECT_EQ(namesOf(matches(apps, "firefox")), QStringList { "Feuer fuchs" });
    EXPECT_EQ(namesOf(matches(apps, "feuer")), QStringList { "Feuer fuchs" });
}

TEST(AppCatalog, IsAppBundle)
{
    struct Case {
        const char* path;
        bool expected;
    } cases[] = {
        { "/Applications/Safari.app", true },
        { "/Applications/Safari.app/", true },
        { "/x/LOUD.APP", true },
        { "/usr/share/applications/firefox.desktop", true },
        { "/x/notes.txt", false },
        { "/x/app", false },
        { "/x/.Hidden.app", false },
        { "/x/Kit.framework", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAppBundle(c.path), c.expected) << c.path;
}

TEST(MatchApps, Table)
{
    // Listed out of rank order, so the expected results show ranking: for "notes", the equal key
    // comes first, then "notes pro", which begins with it, then "my notes", which only contains
    // it.
    const QList<AppEntry> apps = {
        app("Notes Pro", { "Notes Pro", "NotesPro" }),
        app("Über Mac", { "Über Mac" }),
        app("Safari", { "Safari" }),
        app("My Notes", { "My Notes" }),
        app("Notes", { "Notes" }),
        app("Split", { "Alpha Beta", "Gamma" }),
    };
    // The soft hyphen's literal ends before "ari" because a hex escape would take the "a" as
    // another digit.
    struct Case {
        const char* query;
        QStringList names;
    } cases[] = {
        { "notes", { "Notes", "Notes Pro", "My Notes" } },
        { "  NOTES \n", { "Notes", "Notes Pro", "My Notes" } },
        { "uber", { "Über Mac" } },
        { "UBER mac", { "Über Mac" } },
        { "ＳＡＦＡＲＩ", { "Safari" } },
        { "Saf\xC2\xAD"
          "ari",
            { "Safari" } },
        { "pro notes", { "Notes Pro" } },
        { "alpha beta", { "Split" } },
        { "beta", { "Split" } },
        // Every term must occur in one and the same key.
        { "alpha gamma", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(matches(apps, QString::fromUtf8(c.query))), c.names) << c.query;

    // A hundred entries, more than the 80 that a search returns.
    QList<AppEntry> many;
    for (int i = 0; i < 100; ++i)
        many << app("App " + QString::number(i), { "App " + QString::number(i) });
    for (const QString& query : { QString(), QStringLiteral("   "), QStringLiteral("\xC2\xAD") }) {
        const QList<Entry> found = matches(many, query);
        // Without words to search for, the catalogue's own order holds and the list is cut after
        // "App 79". The check is fatal because first() and last() need a filled list.
        ASSERT_EQ(found.size(), 80);
        EXPECT_EQ(found.first().name, "App 0");
        EXPECT_EQ(found.last().name, "App 79");
    }
    // The limit also holds when the query matches all hundred.
    EXPECT_EQ(matches(many, "app").size(), 80);
}
