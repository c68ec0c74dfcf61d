// What a keystroke costs the panel on screen: one paint, only the rows that
// changed drawn again, and file icons looked up away from the main thread.
#include "ViewsFixture.h"

#include "base/Queues.h"
#include "panel/PanelKey.h"
#include "panel/views/FileIcons.h"
#include "platform/sim/SimWorkspace.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        counts[widget] = 0;
    }
    void reset()
    {
        for (auto it = counts.begin(); it != counts.end(); ++it)
            it.value() = 0;
    }
    QHash<QObject*, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        return false;
    }
};

// The sim workspace, noting on which thread each icon is looked up.
class ThreadNotingWorkspace : public SimWorkspace {
public:
    QImage icon(const QString& path, int pixelSize) override
    {
        {
            std::lock_guard lock(mutex);
            (isMainThread() ? onMain : offMain) << path;
        }
        return SimWorkspace::icon(path, pixelSize);
    }
    // The paths looked up on the main thread, and off it.
    std::pair<QStringList, QStringList> lookups()
    {
        std::lock_guard lock(mutex);
        return { onMain, offMain };
    }

private:
    std::mutex mutex;
    QStringList onMain, offMain;
};

class Painting : public ViewTest {
protected:
    Painting()
    {
        // A blinking cursor draws the field between keystrokes.
        flashTime_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        counter.watch(&v());
        counter.watch(v().findChild<QWidget*>(QStringLiteral("edgeLight")));
        v().searchField()->setFocus();
        settle();
    }
    ~Painting() override { QApplication::setCursorFlashTime(flashTime_); }

    int paints() const { return counter.counts.value(view.get()); }
    int edgePaints() const { return counter.counts.value(view->findChild<QWidget*>(QStringLiteral("edgeLight"))); }

    // Delivers a key press to the search field as the user's typing does, then lets
    // the panel draw; answers how often the panel painted.
    int type(int key)
    {
        counter.reset();
        QTest::keyClick(v().searchField(), Qt::Key(key), Qt::NoModifier);
        drainEvents();
        drainEvents();
        return paints();
    }
    int arrowDown()
    {
        counter.reset();
        PanelKey down;
        down.code = PanelKey::Down;
        m().key(down);
        drainEvents();
        drainEvents();
        return paints();
    }

    PaintCounter counter;
    int flashTime_ = 0;
};

TEST_F(Painting, EachKeystrokeIsOnePaint)
{
    // Letters that change the rows, letters that narrow them, a blank, deleting back
    // to the start page, an arrow: each is drawn in exactly one paint.
    const int keys[] = { Qt::Key_Slash, Qt::Key_W, Qt::Key_M, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace,
        Qt::Key_K, Qt::Key_A, Qt::Key_L, Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace,
        Qt::Key_Backspace };
    for (int key : keys)
        EXPECT_EQ(type(key), 1) << "key " << key << ", query \"" << m().query().toStdString() << "\"";
    EXPECT_EQ(m().query(), QString());
    // Inside the plate: the edge light over its rim is not drawn again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(arrowDown(), 1);
        EXPECT_EQ(edgePaints(), 0);
    }
    // A change of the model without a key is one paint as well.
    counter.reset();
    m().notice = QStringLiteral("Kopiert");
    drainEvents();
    EXPECT_EQ(paints(), 1);
}

TEST_F(Painting, AnArrowKeyDrawsOnlyTheTwoRowsWhoseSelectionChanged)
{
    m().go(QStringLiteral("Schnellaktionen"));
    settle();
    ResultList* list = v().list();
    ASSERT_GT(list->count(), 5);
    QList<RowView*> views;
    for (int index : list->builtRows()) {
        views << list->rowView(index);
        counter.watch(list->rowView(index));
    }
    const RowView* third = list->rowView(3);
    arrowDown();
    ASSERT_EQ(m().selected(), 1);
    EXPECT_EQ(list->rowView(3), third) << "rows that did not change keep their views";
    for (RowView* row : std::as_const(views))
        EXPECT_EQ(counter.counts.value(row), row->index() <= 1 ? 1 : 0) << "row " << row->index();
}

TEST_F(Painting, FileIconsAreLookedUpOffTheMainThreadAndDrawnWhenTheyArrive)
{
    auto owned = std::make_unique<ThreadNotingWorkspace>();
    ThreadNotingWorkspace& workspace = *owned;
    installWorkspace(std::move(owned));
    QImage red(52, 52, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QList<Entry> files;
    for (int i = 0; i < 6; ++i) {
        const QString path = env.path(QStringLiteral("bilder/foto-%1.png").arg(i));
        workspace.setIcon(path, red);
        files << makeEntry(QStringLiteral("foto-%1.png").arg(i), path);
    }
    m().query = QStringLiteral("foto");
    m().results = files;
    settle();
    ResultList* list = v().list();
    ASSERT_TRUE(waitUntil(
        [&] {
            list->icons().waitUntilIdle();
            return !list->icons().busy();
        },
        5));
    drainEvents();

    const auto [onMain, offMain] = workspace.lookups();
    EXPECT_TRUE(onMain.isEmpty()) << onMain.join(", ").toStdString();
    EXPECT_EQ(offMain.size(), 6);
    int shown = 0;
    for (int index : list->builtRows()) {
        RowView* row = list->rowView(index);
        if (!row->row().path)
            continue;
        auto* picture = qobject_cast<QLabel*>(row->icon());
        ASSERT_NE(picture, nullptr);
        const QImage drawn = picture->pixmap().toImage();
        ASSERT_FALSE(drawn.isNull()) << "row " << index;
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(Qt::red));
        ++shown;
    }
    EXPECT_EQ(shown, 6);
    // An arrow key, and the rows coming back with the next keystroke, show the icons
    // at once: nothing is looked up again.
    EXPECT_EQ(arrowDown(), 1);
    m().query = QStringLiteral("fot");
    m().results = files;
    settle();
    list->icons().waitUntilIdle();
    EXPECT_EQ(workspace.lookups(), std::make_pair(QStringList {}, offMain));
}

// The sim workspace whose look-ups wait while they are held.
class HeldWorkspace : public ThreadNotingWorkspace {
public:
    QImage icon(const QString& path, int pixelSize) override
    {
        {
            std::unique_lock lock(gate_);
            opened_.wait(lock, [this] { return !held_; });
        }
        return ThreadNotingWorkspace::icon(path, pixelSize);
    }
    void hold(bool held)
    {
        {
            std::lock_guard lock(gate_);
            held_ = held;
        }
        opened_.notify_all();
    }

private:
    std::mutex gate_;
    std::condition_variable opened_;
    bool held_ = false;
};

// New rows of a kind of file whose icon is known (every file of it showed the same
// picture so far) are drawn whole at once: the look-up still runs, and its answer
// draws nothing again when it agrees. An answer that differs replaces the picture,
// and the kind is not trusted any more.
TEST_F(Painting, FilesOfAKnownKindArriveWithTheirIcons)
{
    auto owned = std::make_unique<HeldWorkspace>();
    HeldWorkspace& workspace = *owned;
    installWorkspace(std::move(owned));
    // At the rows' size, so the workspace hands out the picture itself (one
    // picture per kind, as the icon theme's icons are).
    const auto filled = [](Qt::GlobalColor colour) {
        QImage image(26, 26, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    };
    const QImage red = filled(Qt::red), blue = filled(Qt::blue);
    const auto file = [&](const QString& name, const QImage& icon) {
        const QString path = env.path(QStringLiteral("akten/") + name);
        workspace.setIcon(path, icon);
        return makeEntry(name, path);
    };
    ResultList* list = v().list();
    // Shows the files while their look-ups wait.
    const auto show = [&](const QList<Entry>& files) {
        workspace.hold(true);
        m().query = QStringLiteral("akte");
        m().results = files;
        settle();
    };
    const auto answer = [&] {
        workspace.hold(false);
        EXPECT_TRUE(waitUntil(
            [&] {
                list->icons().waitUntilIdle();
                drainEvents();
                return !list->icons().busy();
            },
            5));
        drainEvents();
    };
    // The colour in the middle of the icon the row of `name` shows; invalid for none.
    const auto shownIcon = [&](const QString& name) {
        for (int index : list->builtRows()) {
            RowView* row = list->rowView(index);
            if (row->row().title != name)
                continue;
            const QImage drawn = qobject_cast<QLabel*>(row->icon())->pixmap().toImage();
            return drawn.isNull() ? QColor() : drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return QColor();
    };
    const auto lookedUp = [&](const QString& name) {
        return workspace.lookups().second.contains(env.path(QStringLiteral("akten/") + name));
    };

    show({ file(QStringLiteral("akte-1.pdf"), red), file(QStringLiteral("akte-2.pdf"), red) });
    EXPECT_FALSE(shownIcon(QStringLiteral("akte-1.pdf")).isValid()); // nothing known yet
    answer();
    EXPECT_EQ(shownIcon(QStringLiteral("akte-1.pdf")), QColor(Qt::red));

    // Two more files of the kind: their icons are there with the rows.
    show({ file(QStringLiteral("akte-3.pdf"), red), file(QStringLiteral("akte-4.PDF"), red),
        file(QStringLiteral("akte-5.txt"), blue) });
    EXPECT_EQ(shownIcon(QStringLiteral("akte-3.pdf")), QColor(Qt::red));
    EXPECT_EQ(shownIcon(QStringLiteral("akte-4.PDF")), QColor(Qt::red));
    EXPECT_FALSE(shownIcon(QStringLiteral("akte-5.txt")).isValid()); // a kind not seen yet
    answer();
    // Their own look-ups ran, off the main thread.
    EXPECT_TRUE(lookedUp(QStringLiteral("akte-3.pdf")));
    EXPECT_TRUE(lookedUp(QStringLiteral("akte-4.PDF")));
    EXPECT_TRUE(workspace.lookups().first.isEmpty());
    EXPECT_EQ(shownIcon(QStringLiteral("akte-5.txt")), QColor(Qt::blue));

    // Answers that agree with what is shown draw nothing.
    show({ file(QStringLiteral("akte-6.pdf"), red), file(QStringLiteral("akte-7.pdf"), red) });
    counter.reset();
    answer();
    EXPECT_TRUE(lookedUp(QStringLiteral("akte-7.pdf")));
    EXPECT_EQ(paints(), 0);

    // A file of the kind with a picture of its own: shown with the kind's, then its own.
    show({ file(QStringLiteral("akte-8.pdf"), blue) });
    EXPECT_EQ(shownIcon(QStringLiteral("akte-8.pdf")), QColor(Qt::red));
    answer();
    EXPECT_EQ(shownIcon(QStringLiteral("akte-8.pdf")), QColor(Qt::blue));
    // The kind is not trusted after that.
    show({ file(QStringLiteral("akte-9.pdf"), red) });
    EXPECT_FALSE(shownIcon(QStringLiteral("akte-9.pdf")).isValid());
    answer();
    EXPECT_EQ(shownIcon(QStringLiteral("akte-9.pdf")), QColor(Qt::red));

    // Applications' entries each show their own icon, even after two that agreed.
    show({ file(QStringLiteral("akte-a.desktop"), red), file(QStringLiteral("akte-b.desktop"), red) });
    answer();
    show({ file(QStringLiteral("akte-c.desktop"), blue) });
    EXPECT_FALSE(shownIcon(QStringLiteral("akte-c.desktop")).isValid());
    answer();
    EXPECT_EQ(shownIcon(QStringLiteral("akte-c.desktop")), QColor(Qt::blue));
}

} // namespace
