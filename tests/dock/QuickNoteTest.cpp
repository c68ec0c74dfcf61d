/*
 * Runs a quick note through its draft and its saves: the Markdown file a save leaves in the
 * documents folder, and what becomes of the draft when a save succeeds, fails, hangs or is
 * overtaken by typing. A save ends some time after save() returns, so the tests wait for saving()
 * to fall before they look at the result. Where a save has to be caught halfway, a Gate's writer
 * replaces the usual one and blocks until release(). The home folder and the clock that the time
 * limit runs on come from TestEnv.
 */
#include "dock/QuickNote.h"
#include "base/Failure.h"
#include "dock/DockPrefs.h"
#include "platform/sim/SimPasteboard.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace {

// A note store that holds every save until it is let go.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool fails = false;
    // Counted under the mutex before the wait, so started() == 1 means that a save has reached the
    // writer and has not come back while the gate is closed.
    int entered = 0;

    // The returned function points back to this Gate, so the Gate has to live until the last call
    // has returned.
    QuickNote::Writer writer()
    {
        return [this](const QString&) {
            std::unique_lock lock(mutex);
            ++entered;
            // The condition covers a release() that came first, where the wait ends at once, and
            // wake-ups without a notify.
            opened.wait(lock, [this] { return open; });
            if (fails)
                throw Failure(QStringLiteral("kaputt"));
            return QStringLiteral("/dev/null");
        };
    }
    void release()
    {
        {
            // Set under the mutex, so a writer cannot find the gate closed and then miss the
            // notify before it sleeps.
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    int started()
    {
        std::lock_guard lock(mutex);
        return entered;
    }
};

struct QuickNoteTest : ::testing::Test {
    // The writer belongs to the class and would outlast the test, still pointing to a Gate that is
    // gone.
    ~QuickNoteTest() override { QuickNote::setWriter({}); }

    QStringList notes(const QString& folder) const
    {
        return QDir(folder).entryList({ QStringLiteral("*.md") }, QDir::Files, QDir::Name);
    }

    TestEnv env;
};

TEST_F(QuickNoteTest, SavesAMarkdownFileInAnEmptyHomeAndEmptiesTheDraft)
{
    QuickNote note;
    note.setDraft(QStringLiteral("Einkauf & <Liste>\nBrot"));
    EXPECT_EQ(DockPrefs::dockQuickNote.value(), "Einkauf & <Liste>\nBrot") << "every edit is stored";
    note.save();
    EXPECT_TRUE(note.saving());
    // The draft still has its text here; the running save is what forbids another.
    EXPECT_FALSE(note.canSave());
    ASSERT_TRUE(waitUntil([&] { return !note.saving(); }));
    EXPECT_FALSE(note.failed());
    EXPECT_EQ(note.status(), "Lokaler Entwurf");
    EXPECT_EQ(note.draft(), "");

    const QString folder = env.path(QStringLiteral("Documents"));
    const QStringList saved = notes(folder);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first().startsWith("Schnellnotiz "));
    QFile file(folder + u'/' + saved.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file ends in a line break that the draft did not have.
    EXPECT_EQ(file.readAll(), "Einkauf & <Liste>\nBrot\n") << "the text as typed";
    // Hidden files are listed too, so a leftover with a leading dot would raise the count to 2.
    EXPECT_EQ(QDir(folder).entryList(QDir::Hidden | QDir::Files).size(), 1) << "no spare left behind";

    // Within the same second: a second file beside the first, never over it.
    note.setDraft(QStringLiteral("zwei"));
    note.save();
    ASSERT_TRUE(waitUntil([&] { return !note.saving(); }));
    note.setDraft(QStringLiteral("drei"));
    note.save();
    ASSERT_TRUE(waitUntil([&] { return !note.saving(); }));
    // The first note plus "zwei" and "drei"; a save over an existing file would leave fewer than
    // 3.
    EXPECT_EQ(notes(folder).size(), 3);
}

TEST_F(QuickNoteTest, TheUsersDocumentsFolderIsTheOneTheirDirectoriesName)
{
    // The desktop entry comes first, so the folder has to be found by its key, with $HOME replaced
    // by the test's home.
    env.write(QStringLiteral(".config/user-dirs.dirs"),
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    QuickNote note;
    note.setDraft(QStringLiteral("Notiz"));
    note.save();
    ASSERT_TRUE(waitUntil([&] { return !note.saving(); }));
    EXPECT_EQ(notes(env.path(QStringLiteral("Dokumente"))).size(), 1);
}

TEST_F(QuickNoteTest, AFailedSaveKeepsTheDraftUntilTheNextOneWorks)
{
    // The documents folder cannot be made: a file stands in its place.
    env.write(QStringLiteral("Documents"), "kein Ordner");
    QuickNote note;
    note.setDraft(QStringLiteral("wichtig"));
    note.save();
    ASSERT_TRUE(waitUntil([&] { return !note.saving(); }));
    EXPECT_TRUE(note.failed());
    EXPECT_EQ(note.status(), "Automation prüfen");
    EXPECT_EQ(note.draft(), "wichtig");

    // With the obstacle gone, the kept draft is saved as it is, without another setDraft().
    QFile::remove(env.path(QStringLiteral("Documents")));
    note.save();
    ASSERT_TRUE(waitUntil([&] { return !note.saving(); }));
    EXPECT_FALSE(note.failed());
    EXPECT_EQ(note.status(), "Lokaler Entwurf");
}

TEST_F(QuickNoteTest, TypingDuringTheSaveKeepsTheNewText)
{
    for (const bool typed : { true, false }) {
        Gate gate;
        QuickNote::setWriter(gate.writer());
        QuickNote note;
        note.setDraft(QStringLiteral("alt"));
        note.save();
        // The edit below has to fall inside the save; without this wait it could come before the
        // writer was called.
        ASSERT_TRUE(waitUntil([&] { return gate.started() == 1; }));
        if (typed)
            note.setDraft(QStringLiteral("alt und neu"));
        gate.release();
        ASSERT_TRUE(waitUntil([&] { return !note.saving(); }));
        // The writer was given "alt". A draft that has since become "alt und neu" stays whole,
        // while one still equal to the saved text is emptied.
        EXPECT_EQ(note.draft(), typed ? "alt und neu" : "") << typed;
    }
}

TEST_F(QuickNoteTest, ASaveThatHangsFailsAfterItsTimeLimit)
{
    Gate gate;
    QuickNote::setWriter(gate.writer());
    QuickNote note;
    note.setDraft(QStringLiteral("Entwurf"));
    note.save();
    ASSERT_TRUE(waitUntil([&] { return gate.started() == 1; }));
    env.clock().advance(QuickNote::saveSeconds - 0.1);
    EXPECT_TRUE(note.saving());
    // The two steps add up to exactly saveSeconds. The failure has to show as soon as the clock
    // has moved, hence no waitUntil.
    env.clock().advance(0.1);
    EXPECT_FALSE(note.saving());
    EXPECT_TRUE(note.failed());
    EXPECT_EQ(note.status(), "Automation prüfen");

    // What the hung save does later changes nothing.
    bool ended = false;
    // Connected after the time limit has struck, so that its own change is not taken for the late
    // answer.
    QObject::connect(&note, &QuickNote::changed, [&] { ended = true; });
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(note.failed());
    EXPECT_EQ(note.draft(), "Entwurf");
}

TEST_F(QuickNoteTest, BlanksCanBeCopiedButNotSaved)
{
    QuickNote note;
    EXPECT_FALSE(note.canCopy()) << "an empty draft";
    EXPECT_FALSE(note.canSave());
    note.setDraft(QStringLiteral("  \n\t\n"));
    EXPECT_TRUE(note.canCopy());
    EXPECT_FALSE(note.canSave());
    // With nothing but blanks in the draft no save begins, so there is nothing to wait for.
    note.save();
    EXPECT_FALSE(note.saving());
    note.copy();
    EXPECT_EQ(simPasteboard().text(), "  \n\t\n");

    // The draft outlives the card.
    note.setDraft(QStringLiteral("bleibt"));
    // Made while the first note still exists: the text comes from the stored preference, not from
    // a save.
    QuickNote again;
    EXPECT_EQ(again.draft(), "bleibt");
}

} // namespace
