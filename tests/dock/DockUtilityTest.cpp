// The downloads and trash slots: the newest downloads and their stack content,
// the Trash on disk (its files/ and info/), its count on the strip, opening it,
// and files dropped on either button.
#include "base/Defaults.h"
#include "base/Failure.h"
#include "base/Queues.h"
#include "base/XdgFolders.h"
#include "dock/DockDownloads.h"
#include "dock/DockPaths.h"
#include "dock/DockPointer.h"
#include "dock/DockPrefs.h"
#include "dock/DockStack.h"
#include "dock/DockSurface.h"
#include "dock/DockTrash.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SlotKey.h"
#include "dock/internal/StripViews.h"
#include "platform/sim/SimAutomation.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimWorkspace.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tests go from the functions of DockPaths, TrashFolder and DownloadModes, called on files in
// the home of a TestEnv, up to a started ShelfController whose buttons are clicked, dragged and
// dropped on. What the dock does in the background is awaited with waitUntil, and the settle delay
// of the Trash passes by advancing env.clock(). Toasts land in a RecordingShell, opened files in
// the simulated workspace, script calls in the simulated automation. The fixtures with a
// controller install the shell first and, at the end, stop the dock before they take the shell
// away.
const ShelfStyle style { "Delvane", 350, 6, 240, 2, 6, 18 };

// The dates differ in the minute alone, and UTC keeps the machine's time zone out of it. The
// minute has to be 0 to 59, since QTime is invalid beyond that.
QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 5, 1), QTime(10, minute), Qt::UTC);
}

// The order and any duplicates are kept, so a result can be compared as a ranking; tests that do
// not care about the order sort it themselves.
QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        out << QFileInfo(path).fileName();
    return out;
}

// A file that cannot be opened reads as empty, just like an empty one. Comparing with a non-empty
// text therefore also proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders and truncates a file that is already there. ASSERT_TRUE needs a
// function returning void and leaves only this helper, so after a failure the calling test runs
// on.
void writeFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

TEST(DockNewestTest, RankingKeepsTheTenNewestAndEqualDatesInListingOrder)
{
    struct Case {
        const char* name;
        QList<int> minutes; // one entry per minute, named e0, e1, … in listing order
        qsizetype limit;
        QStringList expected;
    };
    // Traced: minutes 5, 5, 7, 5 put e2 first and leave e0, e1, e3 as listed. With limit 2,
    // minutes 9, 8, 8 fill the list with e0 and e1, and e2 only ties with the last, so it stays
    // out; minutes 2, 1, 3 put e2 in front and push out e1.
    const QList<Case> cases {
        { "newest first", { 1, 3, 2 }, 10, { "e1", "e2", "e0" } },
        { "equal dates keep the listing order", { 5, 5, 7, 5 }, 10, { "e2", "e0", "e1", "e3" } },
        { "a full list passes over an entry no later than its last", { 9, 8, 8 }, 2, { "e0", "e1" } },
        { "a later entry pushes the last one out", { 2, 1, 3 }, 2, { "e2", "e0" } },
    };
    for (const Case& c : cases) {
        QList<DockPaths::Dated> entries;
        for (int k = 0; k < c.minutes.size(); ++k)
            entries.append({ QStringLiteral("e%1").arg(k), at(c.minutes.at(k)) });
        QStringList got;
        for (const DockPaths::Dated& entry : DockPaths::ranked(entries, c.limit))
            got << entry.path;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(DockNewestTest, HiddenAndUnfinishedDownloadsNeverShowAndAtMostTenDo)
{
    TestEnv env;
    const QString folder = env.path("Downloads");
    // The mixed case of "movie.PART" and "big.Download" checks that the endings of unfinished
    // downloads are matched without regard to case.
    for (const char* name : { ".hidden", "movie.PART", "setup.crdownload", "big.Download", "x.part" })
        writeFile(folder + "/" + name);
    // Twelve files and the folder "Album" are 13 entries that may show, so the ten below come from
    // the limit and not from a lack of entries.
    for (int k = 0; k < 12; ++k)
        writeFile(folder + QStringLiteral("/file%1.txt").arg(k));
    QDir(folder).mkdir(QStringLiteral("Album"));
    const QStringList got = names(DockPaths::newest(folder));
    EXPECT_EQ(got.size(), 10);
    // Which ten are returned is left open: files written this quickly can carry equal dates, and
    // then the listing order decides.
    for (const QString& name : got) {
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
        EXPECT_FALSE(DockPaths::unfinished(name)) << name.toStdString();
    }
    // A folder counts like a file.
    const QString few = env.path("Few");
    writeFile(few + "/a.txt");
    QDir(few).mkdir(QStringLiteral("Album"));
    QStringList both = names(DockPaths::newest(few));
    // Sorted because the two dates may fall either way. The comparison goes by character code,
    // which puts the capital of "Album" before "a.txt".
    both.sort();
    EXPECT_EQ(both, (QStringList { "Album", "a.txt" }));

    // A folder that does not exist throws instead of giving an empty list, so a caller can tell
    // "no downloads" from "cannot be read".
    EXPECT_THROW(DockPaths::newest(env.path("missing")), Failure);
}

class DockCopyTest : public ::testing::Test {
protected:
    // The environment is a member and so exists before SetUp runs; the downloads folder is asked
    // for only then and lies inside the test's home. The case "a folder that holds it" below
    // relies on that.
    void SetUp() override
    {
        downloads = Xdg::downloadsFolder();
        QDir().mkpath(downloads);
    }
    TestEnv env;
    QString downloads;
};

TEST_F(DockCopyTest, TheGuardsOfCopyingIntoAFolder)
{
    writeFile(downloads + "/already.txt", "old");
    writeFile(env.path("Desktop/note.txt"), "new");
    writeFile(env.path("Desktop/Project/a/b.txt"), "deep");
    // QFile::link takes the target first: "alias" on the desktop points to the downloads folder.
    QFile::link(downloads, env.path("Desktop/alias"));

    struct Case {
        const char* name;
        QString source;
        bool throws;
    };
    // The cases share one folder and have to run in this order: "a file" copies note.txt into it,
    // and only because of that does the last case find the name taken.
    const QList<Case> cases {
        { "an item directly in the folder is left alone", downloads + "/already.txt", false },
        { "the folder itself", downloads, true },
        { "a folder that holds it", env.home(), true },
        { "a link to the folder, resolved first", env.path("Desktop/alias"), true },
        { "a file", env.path("Desktop/note.txt"), false },
        { "a folder with its content", env.path("Desktop/Project"), false },
        { "a name that is taken now", env.path("Desktop/note.txt"), true },
    };
    for (const Case& c : cases) {
        bool threw = false;
        try {
            DockPaths::copy(c.source, downloads);
        } catch (const Failure& failure) {
            threw = true;
            // The text is compared only for the case whose name starts this way, the folder
            // itself. The other refusals just have to throw a Failure.
            if (QString(c.name).startsWith("the folder")) {
                EXPECT_EQ(failure.message(), QStringLiteral("Ordner kann nicht in sich selbst kopiert werden."));
            }
        }
        EXPECT_EQ(threw, c.throws) << c.name;
    }
    // Still the old content: an item that already lies in the folder is passed over without an
    // error and is not rewritten.
    EXPECT_EQ(readAll(downloads + "/already.txt"), "old");
    EXPECT_EQ(readAll(downloads + "/note.txt"), "new");
    EXPECT_EQ(readAll(downloads + "/Project/a/b.txt"), "deep");
    // Nothing landed for the refused ones.
    EXPECT_FALSE(QFileInfo::exists(downloads + "/alias"));
    EXPECT_FALSE(QFileInfo::exists(downloads + "/Downloads"));
}

// Two of the three names are taken. One refused file must not stop the ones after it, and the
// refusals are gathered into a single toast with their number instead of one toast each.
TEST_F(DockCopyTest, DroppedOnDownloadsTwoTakenNamesAreReportedOnce)
{
    RecordingShell shell;
    setAppShell(&shell);
    writeFile(downloads + "/a.txt", "kept");
    writeFile(downloads + "/b.txt", "kept");
    for (const char* name : { "a.txt", "b.txt", "c.txt" })
        writeFile(env.path(QStringLiteral("Desktop/") + name), "dropped");
    ShelfStrip strip;
    strip.dropFiles(
        { env.path("Desktop/a.txt"), env.path("Desktop/b.txt"), env.path("Desktop/c.txt") }, SlotKey::downloads);
    // The copying is not finished when dropFiles returns. The toast is the sign that the whole
    // batch is through, which is why c.txt can be read right after it.
    ASSERT_TRUE(waitUntil([&] { return !shell.toasts.isEmpty(); }));
    EXPECT_EQ(shell.toastLines(),
        QStringList { "toast Downloads: 2 Einträge nicht kopiert. Vorhandene Dateien bleiben erhalten." });
    EXPECT_EQ(readAll(downloads + "/a.txt"), "kept");
    EXPECT_EQ(readAll(downloads + "/c.txt"), "dropped");
    // The shell is a local of this test, so the global pointer to it is cleared before it goes out
    // of scope.
    setAppShell(nullptr);
}

// The action depends on the slot key alone, so no strip is built here. Tool and application tiles
// ignore files, while the two utility slots differ: the Trash takes the file away from its place,
// the downloads leave the original there.
TEST(DockDropTest, WhatADragOverEachSlotDoes)
{
    EXPECT_EQ(ShelfStrip::dropAction(SlotKey::trash), Qt::MoveAction);
    EXPECT_EQ(ShelfStrip::dropAction(SlotKey::downloads), Qt::CopyAction);
    EXPECT_EQ(ShelfStrip::dropAction(QStringLiteral("tool:chat")), Qt::IgnoreAction);
    EXPECT_EQ(ShelfStrip::dropAction(QStringLiteral("/Applications/App.app")), Qt::IgnoreAction);
}

// --- the Trash on disk ---

class DockTrashTest : public ::testing::Test {
protected:
    void SetUp() override { setAppShell(&shell); }
    void TearDown() override
    {
        // Stopped while the shell is still installed, so that nothing the dock does on its way out
        // meets a shell already taken away. Some tests never start the dock, so stop() also has to
        // work on a controller that was not started.
        shelf.stop();
        setAppShell(nullptr);
    }
    QString trash() const { return TrashFolder::dir(); }
    // Members are destroyed in reverse order: the controller goes first, then the shell, and the
    // environment with its home folder last.
    TestEnv env;
    RecordingShell shell;
    ShelfController shelf;
};

TEST_F(DockTrashTest, MovingAnItemWritesFilesAndInfoAndTakesAFreeName)
{
    EXPECT_EQ(trash(), env.path(".local/share/Trash"));
    writeFile(env.path("Work/Bericht März.txt"), "one");
    // move() returns the name the item got inside files/, not a path. The same name plus
    // ".trashinfo" is its record in info/.
    const QString first = TrashFolder::move(env.path("Work/Bericht März.txt"), trash());
    writeFile(env.path("Work/Bericht März.txt"), "two");
    // The same path is trashed again after a new file was written there. It has to get another
    // name, since the first item still holds this one.
    const QString second = TrashFolder::move(env.path("Work/Bericht März.txt"), trash());

    EXPECT_EQ(first, QStringLiteral("Bericht März.txt"));
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFileInfo::exists(env.path("Work/Bericht März.txt")));
    EXPECT_EQ(readAll(trash() + "/files/" + first), "one");
    EXPECT_EQ(readAll(trash() + "/files/" + second), "two");
    const QString info = QString::fromUtf8(readAll(trash() + "/info/" + second + ".trashinfo"));
    // Dropping empty parts removes what follows the last line break, so exactly the header, the
    // path and the date remain.
    const QStringList lines = info.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << info.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("[Trash Info]"));
    // The slash is excluded from the encoding, so the folders stay readable while the rest is
    // encoded as UTF-8: "Bericht März.txt" becomes "Bericht%20M%C3%A4rz.txt".
    EXPECT_EQ(lines.at(1),
        QStringLiteral("Path=") + QString::fromLatin1(QUrl::toPercentEncoding(env.path("Work/Bericht März.txt"), "/")));
    EXPECT_TRUE(lines.at(1).contains("%20")) << "the path is URL-encoded";
    // "DeletionDate=" has 13 characters, so mid(13) is the bare time. It carries no zone and is
    // read as local time, the same as currentDateTime() below.
    const QDateTime deleted = QDateTime::fromString(lines.at(2).mid(13), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_TRUE(lines.at(2).startsWith("DeletionDate=")) << lines.at(2).toStdString();
    EXPECT_TRUE(deleted.isValid());
    // Two minutes of tolerance in either direction cover a slow run, yet a time written in UTC by
    // mistake would be off by far more in most zones.
    EXPECT_LT(std::abs(deleted.secsTo(QDateTime::currentDateTime())), 120);
    // Private to the user, as the rules ask.
    EXPECT_EQ(QFileInfo(trash() + "/info").permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(TrashFolder::count(trash(), 5), 2);
}

TEST_F(DockTrashTest, CountRuleAndAnUnusedTrash)
{
    EXPECT_EQ(TrashFolder::count(trash(), 5), 0) << "a Trash never made is empty";
    // These two names are housekeeping files and do not count, so a Trash holding nothing else is
    // still empty. Any other hidden file, such as ".hidden" below, counts as an item.
    writeFile(trash() + "/files/.DS_Store");
    writeFile(trash() + "/files/.localized");
    EXPECT_EQ(TrashFolder::count(trash(), 5), 0);
    writeFile(trash() + "/files/.hidden");
    EXPECT_EQ(TrashFolder::count(trash(), 5), 1);
    ::chmod(QFile::encodeName(trash() + "/files").constData(), 0);
    // A folder that cannot be read gives nullopt and not 0, because the button must not claim the
    // Trash is empty. Permission bits do not stop root, so access() first asks whether they have
    // any effect here.
    if (::access(QFile::encodeName(trash() + "/files").constData(), R_OK) != 0) {
        EXPECT_EQ(TrashFolder::count(trash(), 5), std::nullopt); // root reads it anyway
    }
    ::chmod(QFile::encodeName(trash() + "/files").constData(), 0700);
}

TEST_F(DockTrashTest, HomeRootAndTheTrashsFoldersNeverGoToTheTrash)
{
    shelf.start(style);
    QDir().mkpath(env.path("Desktop"));
    QFile::link(env.home(), env.path("Desktop/homelink"));
    // Each of these is the home folder or a folder above the Trash. "Desktop/.." leads back to the
    // home folder, and "Desktop/homelink/Desktop/.." does so only once the link in the middle is
    // followed, so comparing the plain text of the paths would let both through.
    const QStringList refused { env.home(), QStringLiteral("/"), env.path(".local"), env.path(".local/share"),
        env.path("Desktop/.."), env.path("Desktop/homelink/Desktop/..") };
    for (const QString& path : refused)
        EXPECT_TRUE(TrashFolder::refused(path, trash())) << path.toStdString();
    EXPECT_FALSE(TrashFolder::refused(env.path("Desktop"), trash()));
    // A link to the home folder goes as the link; the home folder stays.
    EXPECT_FALSE(TrashFolder::refused(env.path("Desktop/homelink"), trash()));

    // The same rule through the strip: the drop ends in a toast, and the home folder and what it
    // holds are still in place.
    shelf.strips.first()->dropFiles({ env.home() }, SlotKey::trash);
    ASSERT_TRUE(waitUntil([&] { return !shell.toasts.isEmpty(); }));
    EXPECT_EQ(shell.toasts.first().title, QStringLiteral("Papierkorb"));
    EXPECT_TRUE(QFileInfo(env.home()).isDir());
    EXPECT_TRUE(QFileInfo::exists(env.path(".config")) || QFileInfo::exists(env.path(".local")));
}

// The trash button's tooltip and the badge for counts.
TEST_F(DockTrashTest, TooltipAndBadgeFollowTheCount)
{
    shelf.start(style);
    ShelfStrip& strip = *shelf.strips.first();
    struct Case {
        std::optional<int> count;
        QString tooltip;
        QString badge; // empty: hidden
        int width;
    };
    // The badge text stops at "99+" from 100 on, while the tooltip keeps the exact number. One and
    // two digits share the width 20, and the three characters of "99+" need 28. An unknown count
    // hides the badge as 0 does, but its tooltip does not say "leer".
    const QList<Case> cases {
        { std::nullopt, "Papierkorb · zum Öffnen klicken", "", 0 },
        { 0, "Papierkorb · leer", "", 0 },
        { 1, "Papierkorb · 1 Einträge", "1", 20 },
        { 99, "Papierkorb · 99 Einträge", "99", 20 },
        { 100, "Papierkorb · 100 Einträge", "99+", 28 },
        { 2345, "Papierkorb · 2345 Einträge", "99+", 28 },
    };
    for (const Case& c : cases) {
        // The number goes straight to display(), with no files behind it, so large counts cost
        // nothing to test.
        shelf.trash->display(c.count);
        ASSERT_TRUE(strip.trashButton);
        EXPECT_EQ(strip.trashButton->toolTip(), c.tooltip);
        EXPECT_EQ(strip.trashButton->accessibleName(), c.tooltip);
        // isVisibleTo asks whether the badge would show if the panel did, so the result does not
        // depend on the panel being on the screen.
        EXPECT_EQ(strip.trashBadge->isVisibleTo(strip.panel), !c.badge.isEmpty()) << c.tooltip.toStdString();
        if (c.badge.isEmpty())
            continue;
        EXPECT_EQ(strip.trashBadge->text(), c.badge);
        EXPECT_EQ(strip.trashBadge->width(), c.width);
        EXPECT_EQ(strip.trashBadge->height(), 15);
        // Both right edges stay together, so the wider "99+" grows to the left and does not stick
        // out past the button.
        EXPECT_EQ(strip.trashBadge->geometry().right(), strip.trashButton->geometry().right());
    }
    // A rebuilt strip shows the last count at once.
    shelf.trash->display(3);
    // The strip is fetched from the controller again below, since the reference above was bound to
    // the one from before the rebuild.
    shelf.rebuild();
    EXPECT_EQ(shelf.strips.first()->trashBadge->text(), QStringLiteral("3"));
}

TEST_F(DockTrashTest, MovingAFileToTheTrashAndEmptyingItElsewhereMoveTheBadge)
{
    shelf.start(style);
    // A hidden or absent badge reads as an empty text. The strip is looked up at every call, so
    // the waits below also see one that was rebuilt meanwhile.
    const auto badge = [&] {
        ShelfStrip* strip = shelf.strips.first();
        return strip->trashBadge && strip->trashBadge->isVisibleTo(strip->panel) ? strip->trashBadge->text()
                                                                                 : QString();
    };
    // The first count has to be in and the watch running before anything changes. Otherwise the 0
    // could arrive late, or a change could come before the watch.
    ASSERT_TRUE(waitUntil([&] { return shelf.trash->count == 0 && shelf.trash->watching(); }));
    writeFile(env.path("Desktop/report.pdf"));
    shelf.strips.first()->dropFiles({ env.path("Desktop/report.pdf") }, SlotKey::trash);
    ASSERT_TRUE(waitUntil([&] { return badge() == QStringLiteral("1"); }));
    EXPECT_TRUE(QFileInfo::exists(trash() + "/files/report.pdf"));
    EXPECT_TRUE(QFileInfo::exists(trash() + "/info/report.pdf.trashinfo"));
    EXPECT_EQ(shelf.strips.first()->trashButton->toolTip(), QStringLiteral("Papierkorb · 1 Einträge"));
    EXPECT_TRUE(shell.toasts.isEmpty());
    // The next changes come from outside the dock, and only the watch can report them, so it has
    // to be running again after the move.
    ASSERT_TRUE(waitUntil([&] { return shelf.trash->watching(); }));

    // Another program empties it: the watch brings the count (after the changes settle).
    for (int k = 0; k < 300; ++k)
        writeFile(trash() + QStringLiteral("/files/more%1").arg(k));
    // The clock is advanced at each poll and not once beforehand: the delay starts when the change
    // is noticed, at a moment the test does not know, and an advance made earlier would do nothing
    // for it.
    ASSERT_TRUE(waitUntil([&] {
        env.clock().advance(DockTrash::settleDelay);
        return badge() == QStringLiteral("99+");
    }));
    // Both folders go, not only their content. Folders that do not exist count as 0, so the badge
    // disappears instead of the count becoming unknown.
    QDir(trash() + "/files").removeRecursively();
    QDir(trash() + "/info").removeRecursively();
    ASSERT_TRUE(waitUntil([&] {
        env.clock().advance(DockTrash::settleDelay);
        return shelf.trash->count == 0;
    }));
    EXPECT_EQ(badge(), QString());
    EXPECT_EQ(shelf.strips.first()->trashButton->toolTip(), QStringLiteral("Papierkorb · leer"));
}

TEST_F(DockTrashTest, ABurstOfChangesIsCountedOnceItSettles)
{
    shelf.start(style);
    ASSERT_TRUE(waitUntil([&] { return shelf.trash->count == 0 && shelf.trash->watching(); }));
    // Shared with counts still on their way when the test ends.
    auto counted = std::make_shared<std::atomic<int>>(0);
    // Replaced only after the first count has arrived, so the tally covers nothing but the counts
    // caused by the burst.
    shelf.trash->counter = [counted](const QString& folder) {
        ++*counted;
        // The second argument is no cap on the result: with 200 files the wait below expects the
        // full 200.
        return TrashFolder::count(folder, 5);
    };
    QDir().mkpath(trash() + "/files");
    for (int k = 0; k < 200; ++k)
        writeFile(trash() + QStringLiteral("/files/f%1").arg(k));
    // The first change starts the settling; the rest of the burst joins it.
    ASSERT_TRUE(waitUntil([&] { return shelf.trash->settling(); }));
    // Events are handled but the clock stands still, so the delay cannot run out. The 0 below
    // shows that noticing a change does not count by itself.
    for (int k = 0; k < 5; ++k)
        drainEvents();
    EXPECT_EQ(counted->load(), 0);
    ASSERT_TRUE(waitUntil([&] {
        env.clock().advance(DockTrash::settleDelay);
        return shelf.trash->count == 200;
    }));
    // The bound is above one because late notices of the burst may start the settling again after
    // a count. What matters is that 200 files do not cause 200 counts.
    EXPECT_LE(counted->load(), 3);
}

TEST_F(DockTrashTest, AnOlderCountAndACountAfterStopAreDropped)
{
    shelf.start(style);
    ASSERT_TRUE(waitUntil([&] { return shelf.trash->count == 0; }));
    // Shared with the counts on their way; released however the test ends.
    struct Gate {
        std::atomic<bool> open { false };
        std::atomic<int> returned { 0 };
    };
    auto gate = std::make_shared<Gate>();
    struct Release {
        std::shared_ptr<Gate> gate;
        // Opens the gate on every way out, also when an ASSERT leaves the test early. Without it
        // the slow counter would spin on its pool thread forever.
        ~Release() { gate->open = true; }
    } release { gate };
    const auto slow = [gate](const QString&) -> std::optional<int> {
        BlockingWait waiting; // the pool starts another thread meanwhile
        while (!gate->open.load())
            QThread::yieldCurrentThread();
        // Raised before the value is handed back, so reaching the expected number does not mean
        // that the result has been delivered. That is why the event queue is drained after each of
        // these waits.
        ++gate->returned;
        return 50;
    };
    const auto quick = [gate](const QString&) -> std::optional<int> {
        ++gate->returned;
        return 7;
    };
    // Each refresh has to run with the counter set at its call: the first takes the slow one,
    // which hangs at the gate, the second the quick one. So the answers come in reverse order, 7
    // first and then 50.
    shelf.trash->counter = slow;
    shelf.trash->refresh(); // the older request
    shelf.trash->counter = quick;
    shelf.trash->refresh(); // the newer one
    ASSERT_TRUE(waitUntil([&] { return shelf.trash->count == 7; }));
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return gate->returned.load() == 2; }));
    drainEvents();
    drainEvents();
    EXPECT_EQ(shelf.trash->count, 7) << "the older count came later and is dropped";

    // Both earlier counts have returned by now, so gate and tally can be reused. This time the
    // dock stops while the count is under way, and the late 50 must not replace the 7.
    gate->open = false;
    gate->returned = 0;
    shelf.trash->counter = slow;
    shelf.trash->refresh();
    shelf.stop();
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return gate->returned.load() == 1; }));
    drainEvents();
    drainEvents();
    EXPECT_EQ(shelf.trash->count, 7) << "nothing lands after the dock stopped";
}

TEST_F(DockTrashTest, OpeningAsksTheFileManagerThenOpensTheFolderThenAsksForPermission)
{
    shelf.start(style);
    ShelfStrip& strip = *shelf.strips.first();
    // The script's answer is text with a line break and has to be read as the number 12. The Trash
    // on disk holds no such items, so the count can only come from the answer.
    simAutomation().answer(DockTrash::finderScript, QByteArray("12\n"));
    QTest::mouseClick(strip.trashButton, Qt::LeftButton);
    // Read without waiting: the script is asked and its answer shown before the click returns.
    EXPECT_EQ(shelf.trash->count, 12);
    EXPECT_EQ(strip.trashBadge->text(), QStringLiteral("12"));
    EXPECT_TRUE(simWorkspace().calls().filter("open").isEmpty()) << simWorkspace().calls().join(" | ").toStdString();

    // Without the script the folder opens; the count stays.
    simAutomation().answer(DockTrash::finderScript,
        [](const QStringList&) -> QByteArray { throw Failure(QStringLiteral("Nicht erlaubt.")); });
    // Forgets what the first click did, so the call found below belongs to the second one.
    simWorkspace().clearCalls();
    QTest::mouseClick(strip.trashButton, Qt::LeftButton);
    EXPECT_TRUE(simWorkspace().calls().contains(QStringLiteral("openFile ") + trash() + "/files"))
        << simWorkspace().calls().join(" | ").toStdString();
    EXPECT_TRUE(shell.toasts.isEmpty());

    // Now the script and the opening of the folder both fail. Only then does a toast ask for the
    // permission; the fallback before it stayed silent.
    simWorkspace().setFailOpen(true);
    QTest::mouseClick(strip.trashButton, Qt::LeftButton);
    EXPECT_EQ(shell.toastLines(),
        QStringList { "toast Papierkorb: Bitte Finder unter Datenschutz & Sicherheit → "
                      "Automation erlauben." });
}

TEST_F(DockTrashTest, TheMenusStartWithOpening)
{
    shelf.start(style);
    ShelfStrip& strip = *shelf.strips.first();
    for (QAbstractButton* button : { strip.trashButton.data(), strip.downloadsButton.data() }) {
        auto* utility = qobject_cast<DockUtilityButton*>(button);
        ASSERT_TRUE(utility);
        // Built without a parent, so the test owns the menu and the unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(utility->buildMenu(nullptr));
        const QList<QAction*> actions = menu->actions();
        ASSERT_GE(actions.size(), 3);
        EXPECT_EQ(actions.first()->text(),
            utility->key == SlotKey::trash ? QStringLiteral("Papierkorb öffnen") : QStringLiteral("Letzte Downloads"));
        EXPECT_TRUE(actions.at(1)->isSeparator());
        EXPECT_EQ(actions.last()->text(), QStringLiteral("Dock-Einstellungen …"));
    }
    // The hit of a drop: each button at its own place.
    EXPECT_EQ(strip.utilityAt(QRectF(strip.trashButton->geometry()).center()), SlotKey::trash);
    EXPECT_EQ(strip.utilityAt(QRectF(strip.downloadsButton->geometry()).center()), SlotKey::downloads);
    EXPECT_EQ(strip.utilityAt(QPointF(-5, -5)), std::nullopt);
}

// --- pressing and dragging the buttons ---

class DockUtilityDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAppShell(&shell);
        // Three running applications give the strip tiles to drop between. Their bundle paths
        // serve as the slot keys, which is what app() returns.
        for (int i = 0; i < 3; ++i) {
            RunningApp app;
            app.pid = 740 + i;
            app.name = QStringLiteral("App %1").arg(i);
            app.bundleId = QStringLiteral("local.test.app%1").arg(i);
            app.bundlePath = QStringLiteral("/Applications/App %1.app").arg(i);
            simWorkspace().addApp(app);
        }
        // An empty list that is stored is not the same as nothing stored, which would bring the
        // default tools. It has to be set before the start, so that only the three applications
        // stand beside the two buttons.
        DockPrefs::dockTools.set({});
        shelf.start(style);
        ASSERT_FALSE(shelf.strips.isEmpty());
    }
    void TearDown() override
    {
        shelf.stop();
        setAppShell(nullptr);
    }
    // Fetched at every call, because a drop can rebuild the strips.
    ShelfStrip& strip() { return *shelf.strips.first(); }
    QString app(int i) { return QStringLiteral("/Applications/App %1.app").arg(i); }
    static void send(QWidget* to, QEvent::Type type, QPointF local, Qt::MouseButtons buttons)
    {
        // A move event names no button as its cause, only the ones held down in `buttons`. A
        // release is the opposite: it names the left button, and `buttons` no longer contains it.
        QMouseEvent event(type, local, to->mapToGlobal(local),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        // sendEvent delivers at once, so the effect can be checked on the next line.
        QApplication::sendEvent(to, &event);
    }
    int finderCalls() const { return int(simAutomation().calls().size()); }

    TestEnv env;
    RecordingShell shell;
    ShelfController shelf;
};

TEST_F(DockUtilityDragTest, ADropBetweenTwoTilesMovesTheDownloadsAndGivesTheTrashItsOwnSegment)
{
    auto* button = qobject_cast<DockUtilityButton*>(strip().downloadsButton.data());
    ASSERT_TRUE(button);
    const QPoint at = button->rect().center();
    send(button, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(button, QEvent::MouseMove, at + QPointF(3, 4), Qt::LeftButton); // 5 points: still a click
    EXPECT_FALSE(button->dragging);
    // Eight points from the press, past the distance that still counts as a click, so the drag
    // begins and its ghost appears.
    send(button, QEvent::MouseMove, at - QPointF(8, 0), Qt::LeftButton);
    ASSERT_TRUE(button->dragging);
    ASSERT_TRUE(strip().ghost());

    QWidget* panel = strip().panel;
    // The target is 2 points left of the second slot edge, at half the panel's height. The button
    // receives the events of the whole drag, so the point is mapped from the panel into the
    // button's own coordinates.
    const QPointF local = button->mapFrom(panel, QPointF(strip().slotEdges.at(1) - 2, panel->height() / 2.0).toPoint());
    send(button, QEvent::MouseMove, local, Qt::LeftButton);
    send(button, QEvent::MouseButtonRelease, local, Qt::NoButton);

    // Index 1 is directly behind the first application, which keeps its place at index 0.
    EXPECT_EQ(strip().slots.indexOf(SlotKey::downloads), 1) << strip().slots.join(", ").toStdString();
    EXPECT_EQ(strip().slots.mid(0, 1), QStringList { app(0) });
    const QMap<QString, QString> segments = DockPrefs::shelfSegments.value();
    // It joins the segment it was dropped into; the other button gets its own.
    EXPECT_EQ(segments.value(SlotKey::downloads), QStringLiteral("main"));
    EXPECT_EQ(segments.value(SlotKey::trash), QStringLiteral("own:dock:trash"));
    EXPECT_FALSE(shelf.stack) << "a drag opens nothing";
}

TEST_F(DockUtilityDragTest, TheTrashReleasedOffTheDockStaysAndOnlyAReleaseOnTheButtonOpensIt)
{
    simAutomation().answer(DockTrash::finderScript, QByteArray("0"));
    const QStringList before = strip().slots;
    auto* button = qobject_cast<DockUtilityButton*>(strip().trashButton.data());
    ASSERT_TRUE(button);
    const QPoint at = button->rect().center();
    const QPointF far = button->mapFromGlobal(QPoint(200, 40)); // high above the dock
    send(button, QEvent::MouseButtonPress, at, Qt::LeftButton);
    // The first move, 30 points up, already starts the drag; the next one carries the button far
    // off the dock, where the release changes nothing.
    send(button, QEvent::MouseMove, at - QPointF(0, 30), Qt::LeftButton);
    send(button, QEvent::MouseMove, far, Qt::LeftButton);
    send(button, QEvent::MouseButtonRelease, far, Qt::NoButton);
    EXPECT_EQ(strip().slots, before);
    EXPECT_FALSE(strip().ghost());
    EXPECT_EQ(finderCalls(), 0);

    // Pressed, moved a little, released outside: nothing opens.
    button = qobject_cast<DockUtilityButton*>(strip().trashButton.data());
    // From (1, 1) to (-2, -2) is about 4.2 points, too short for a drag, yet the release lies
    // outside the button. So neither a drop nor a click comes of it.
    send(button, QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton);
    send(button, QEvent::MouseButtonRelease, QPointF(-2, -2), Qt::NoButton);
    EXPECT_EQ(finderCalls(), 0);
    // Released on it after at most 5 points: the Trash opens.
    send(button, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(button, QEvent::MouseMove, at + QPointF(3, 4), Qt::LeftButton);
    send(button, QEvent::MouseButtonRelease, at + QPointF(3, 4), Qt::NoButton);
    // Exactly one call in the whole test, so the two releases before it asked for nothing, and
    // this click asked once.
    EXPECT_EQ(finderCalls(), 1);
    EXPECT_FALSE(strip().busy);
}

// --- the downloads ---

class DockDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAppShell(&shell);
        downloads = Xdg::downloadsFolder();
        QDir().mkpath(downloads);
    }
    void TearDown() override
    {
        shelf.stop();
        setAppShell(nullptr);
    }
    // The dock on a screen of this size.
    void start(const QSize& screen = QSize(1440, 900))
    {
        // The usable area leaves out 25 points at the top: 1440 × 900 gives an area of 1440 × 875
        // that starts at y 25. The dock takes its place from these values, so they have to be set
        // before it starts.
        simScreens().setScreens({ ScreenInfo { "Bildschirm", QRectF(QPointF(0, 0), QSizeF(screen)),
            QRectF(0, 25, screen.width(), screen.height() - 25) } });
        shelf.start(style);
        ASSERT_FALSE(shelf.strips.isEmpty());
        ASSERT_TRUE(shelf.strips.first()->downloadsButton);
    }
    // The paths come in the order of their numbers. A second call in the same test writes the same
    // files again, so entries(4) followed by entries(1) leaves four files on the disk but returns
    // one path.
    QStringList entries(int n)
    {
        QStringList paths;
        for (int k = 0; k < n; ++k) {
            const QString path = downloads + QStringLiteral("/Datei %1.txt").arg(k);
            writeFile(path);
            paths << path;
        }
        return paths;
    }
    // The downloads stack above the button, filled with `files`.
    DownloadSession* show(const std::optional<QStringList>& files)
    {
        // Opens the stack by hand and sets the controller's fields for it, so a test chooses the
        // files itself, without the folder being listed. The session belongs to the stack: a
        // pointer from an earlier show() must not be used after the next one, which closes that
        // stack first.
        shelf.closeStack();
        ShelfStrip* strip = shelf.strips.first();
        QWidget* button = strip->downloadsButton;
        auto* opened
            = new DockStack(strip, "downloads", QRectF(QPointF(button->mapToGlobal(QPoint())), QSizeF(button->size())));
        shelf.stack = opened;
        shelf.stackStrip = strip;
        shelf.stackKey = "downloads";
        opened->downloads(files, downloads);
        return qobject_cast<DownloadSession*>(opened->content.get());
    }
    // Null once the stack is closed, so it also serves as the check whether one is open.
    DockStack* stack() const { return qobject_cast<DockStack*>(shelf.stack.data()); }

    TestEnv env;
    RecordingShell shell;
    ShelfController shelf;
    QString downloads;
};

TEST_F(DockDownloadsTest, TheEntriesHeightsForEachView)
{
    start();
    struct Case {
        DownloadMode mode;
        int entries;
        double document;
        double width;
    };
    const QList<Case> cases {
        { DownloadMode::list, 3, 144, 376 },
        { DownloadMode::named, 10, 282, 452 },
        { DownloadMode::icons, 10, 172, 452 },
        { DownloadMode::list, 0, 68, 376 },
    };
    for (const Case& c : cases) {
        // Stored before show(), because the session takes its view from the setting when it is
        // made.
        DockPrefs::dockDownloadView.set(int(c.mode));
        DownloadSession* session = show(entries(c.entries));
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->document);
        EXPECT_EQ(session->document->height(), c.document) << int(c.mode);
        EXPECT_EQ(stack()->width(), c.width);
        // The header and the margins add 67 points to the entries in every view: three rows of the
        // list, 144 points high, make a stack of 211. No entries at all still take 68 points, the
        // room for the message.
        EXPECT_EQ(stack()->height(), c.document + 67);
        EXPECT_FALSE(session->scrolls);
        EXPECT_EQ(session->cells.size(), c.entries);
        for (const QPointer<StackCell>& cell : std::as_const(session->cells)) {
            ASSERT_TRUE(cell && cell->label);
            EXPECT_TRUE(cell->isVisible());
            EXPECT_EQ(cell->label->isVisible(), c.mode != DownloadMode::icons) << "only the tooltip names a picture";
        }
        // Centred over the button, 15 points above the dock, in the stack's own panel.
        EXPECT_TRUE(stack()->isVisible());
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height, so
        // 1 is added to get the real lower edge.
        EXPECT_EQ(stack()->geometry().bottom() + 1, shelf.strips.first()->panel->geometry().top() - 15);
        ASSERT_EQ(DockPointer::arrows(stack()).size(), 1) << "the arrow under the stack";
    }
}

TEST_F(DockDownloadsTest, LittleRoomScrollsFromTheFirstRowAndEmptyOrUnreadableSayWhy)
{
    // 230 points high: the dock leaves less than 90 + 80 above itself.
    start(QSize(1000, 230));
    DockPrefs::dockDownloadView.set(1);
    DownloadSession* cramped = show(entries(10));
    ASSERT_TRUE(cramped);
    EXPECT_TRUE(cramped->scrolls);
    // Ten named entries would need 282 points. Here they get the minimum of 80, and with the 67
    // around them the stack is 147 high.
    EXPECT_EQ(stack()->height(), 80 + 67) << "at least 80 points for the entries";
    auto* scroll = stack()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);

    // An empty list and nullopt are different answers: the folder was read and holds nothing, or
    // it could not be read. Each has its own message.
    DownloadSession* empty = show(QStringList {});
    ASSERT_TRUE(empty->message);
    EXPECT_EQ(empty->message->text(), QStringLiteral("Keine Downloads vorhanden"));
    DownloadSession* unreadable = show(std::nullopt);
    ASSERT_TRUE(unreadable->message);
    EXPECT_EQ(unreadable->message->text(), QStringLiteral("Zugriff auf Downloads im Finder prüfen"));
}

TEST_F(DockDownloadsTest, SwitchingTheViewStoresItOnlyWhenItChanges)
{
    start();
    DownloadSession* session = show(entries(4));
    EXPECT_EQ(session->mode, DownloadMode::list);
    // The first switch is the view already showing, so the click must leave the setting unwritten.
    session->switches.at(0)->click();
    EXPECT_FALSE(Defaults::standard().contains(QStringLiteral("dockDownloadView")));
    session->switches.at(2)->click();
    EXPECT_EQ(session->mode, DownloadMode::icons);
    EXPECT_EQ(DockPrefs::dockDownloadView.value(), 2);
    EXPECT_EQ(session->cells.size(), 4);
    EXPECT_EQ(stack()->width(), 452) << "the stack took the new view's width";
    // The old view's switch goes once its click is done, not inside it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stack()->findChildren<StackCell*>().size(), 4);
    EXPECT_EQ(show(entries(1))->mode, DownloadMode::icons);
    // A stored number that names no view falls back to the list.
    DockPrefs::dockDownloadView.set(7);
    EXPECT_EQ(DownloadModes::stored(), DownloadMode::list);
}

TEST_F(DockDownloadsTest, PicturesOfImagesAreMadeSmallAndHugeOnesAreNotDecoded)
{
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(downloads + "/wide.png"));
    const QImage thumb = DownloadModes::thumbnail(downloads + "/wide.png", 82);
    // The longer side becomes 82 and the other follows: 100 × 82 / 400 is 20.5, rounded to 21.
    EXPECT_EQ(thumb.size(), QSize(82, 21));

    // A PNG whose header claims 40000 × 40000 pixels (6.4 GB decoded).
    QImage tiny(1, 1, QImage::Format_RGB32);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        tiny.save(&buffer, "PNG");
    }
    // IHDR's width and height follow the signature (8), length (4) and type (4).
    const auto put = [&png](int offset, quint32 value) {
        for (int k = 0; k < 4; ++k)
            png[offset + k] = char((value >> (24 - 8 * k)) & 0xff);
    };
    put(16, 40000);
    put(20, 40000);
    // The chunk's CRC over its type and data, so that the header reads as valid.
    quint32 crc = 0xffffffffu;
    // Bytes 12 to 28 are the 4 of the chunk type and the 13 of its data. The checksum itself
    // follows at offset 29 and is not part of the sum.
    for (int k = 12; k < 29; ++k) {
        crc ^= quint8(png[k]);
        // One CRC-32 step for each bit: the mask is all ones when the lowest bit is set and zero
        // otherwise, so the polynomial is mixed in only then.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadOnly);
        // Makes sure the forged header is accepted as valid. Otherwise the empty thumbnail below
        // could come from a broken file instead of the size.
        ASSERT_EQ(QImageReader(&buffer).size(), QSize(40000, 40000)) << "the header claims the size";
    }
    writeFile(downloads + "/bomb.png", png);
    EXPECT_TRUE(DownloadModes::thumbnail(downloads + "/bomb.png", 82).isNull());
    EXPECT_TRUE(DownloadModes::thumbnail(downloads + "/none.txt", 82).isNull());
}

TEST_F(DockDownloadsTest, TheButtonOpensTheNewestDownloadsAndASecondClickClosesThem)
{
    start();
    writeFile(downloads + "/older.txt");
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(downloads + "/Urlaub.png"));
    writeFile(downloads + "/half.crdownload");

    ShelfStrip& strip = *shelf.strips.first();
    QTest::mouseClick(strip.downloadsButton, Qt::LeftButton);
    ASSERT_TRUE(stack());
    // Checked before any event is handled: the stack opens at once in its small loading size and
    // gets its content when the listing arrives.
    EXPECT_EQ(stack()->size(), QSize(234, 56)) << "loading";
    // Null while the stack is closed or still loading, which the waits below rely on.
    auto session = [&] { return stack() ? qobject_cast<DownloadSession*>(stack()->content.get()) : nullptr; };
    ASSERT_TRUE(waitUntil([&] { return session() != nullptr; }));
    QStringList shown = names(session()->cells.keys());
    shown.sort();
    // The unfinished half.crdownload is left out.
    EXPECT_EQ(shown, (QStringList { "Urlaub.png", "older.txt" }));
    // The picture arrives for the image, fitted into the icon's square.
    ASSERT_TRUE(waitUntil([&] { return session()->previews.contains(downloads + "/Urlaub.png"); }));
    const StackCell* cell = session()->cells.value(downloads + "/Urlaub.png");
    ASSERT_TRUE(cell && cell->icon);
    // A picture of 120 × 80 fitted into 36 × 36 keeps its proportions: 36 wide and 80 × 36 / 120 =
    // 24 high.
    EXPECT_EQ(cell->icon->size(), QSize(36, 24));

    // A click on an entry closes the stack and opens the file.
    StackCell* older = session()->cells.value(downloads + "/older.txt");
    QTest::mouseClick(older, Qt::LeftButton, {}, older->rect().center());
    EXPECT_FALSE(shelf.stack);
    EXPECT_TRUE(simWorkspace().calls().contains("openFile " + downloads + "/older.txt"))
        << simWorkspace().calls().join('|').toStdString();

    // A file that appears meanwhile is there at the next opening; a second click closes.
    writeFile(downloads + "/new.zip");
    QTest::mouseClick(strip.downloadsButton, Qt::LeftButton);
    // The session may not be there yet at the first polls, so it is tested before its cells are.
    ASSERT_TRUE(waitUntil([&] { return session() && session()->cells.contains(downloads + "/new.zip"); }));
    QTest::mouseClick(strip.downloadsButton, Qt::LeftButton);
    EXPECT_FALSE(shelf.stack);

    // The header closes the stack and opens the folder.
    DownloadSession* again = show(QStringList { downloads + "/new.zip" });
    ASSERT_TRUE(again && again->header);
    QTest::mouseClick(again->header, Qt::LeftButton);
    EXPECT_FALSE(shelf.stack);
    // contains() compares whole entries of the list, so the earlier opening of older.txt inside
    // this folder does not satisfy it.
    EXPECT_TRUE(simWorkspace().calls().contains("openFile " + downloads));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DockDownloadsTest, ScreenshotsOfTheThreeViews)
{
    start();
    QStringList paths;
    const QList<QColor> colours { Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow, Qt::magenta };
    for (int k = 0; k < 5; ++k) {
        QImage image(160 + 40 * k, 120, QImage::Format_RGB32);
        image.fill(colours.at(k));
        const QString path = downloads + QStringLiteral("/Foto %1.png").arg(k);
        ASSERT_TRUE(image.save(path));
        paths << path;
    }
    // Five pictures, four text files and a folder make ten entries, but only the pictures get a
    // preview, hence the 5 below.
    paths += entries(4);
    QDir().mkpath(downloads + "/Projekt");
    paths << downloads + "/Projekt";
    const QString shots = QStringLiteral(DELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(shots);
    for (const auto& [mode, name] : { std::pair { 0, "list" }, std::pair { 1, "named" }, std::pair { 2, "icons" } }) {
        DockPrefs::dockDownloadView.set(mode);
        DownloadSession* session = show(paths);
        // Waits until no picture is outstanding, so that the screenshot does not show entries
        // whose preview is still to come.
        ASSERT_TRUE(waitUntil([&] { return session->pending() == 0; }));
        EXPECT_EQ(session->previews.size(), 5);
        QApplication::processEvents();
        const QImage shot = stack()->grab().toImage();
        EXPECT_TRUE(shot.save(shots + QStringLiteral("/DockDownloadsTest_%1.png").arg(name)));
    }
}

} // namespace
