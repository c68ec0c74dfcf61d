// The strip's geometry: segments, the slot order, the panel's frame, the places
// of slots, divider, buttons and search field, the islands, the search field's
// contents, the divider drag, the pop-up arrows and the size slider.
#include "dock/DockLayout.h"
#include "dock/DividerDrag.h"
#include "dock/DockPointer.h"
#include "dock/DockSections.h"
#include "dock/DockSizeSlider.h"
#include "dock/SlotKey.h"
#include "support/Printers.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

#include <gtest/gtest.h>

static void PrintTo(const QRectF& r, std::ostream* out)
{
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

static void PrintTo(const QList<QRectF>& list, std::ostream* out)
{
    *out << "[";
    for (const QRectF& r : list) {
        PrintTo(r, out);
        *out << " ";
    }
    *out << "]";
}

static void PrintTo(const QList<double>& list, std::ostream* out)
{
    *out << "[";
    for (const double v : list)
        *out << v << " ";
    *out << "]";
}

namespace {

const QString downloads = SlotKey::downloads;
const QString trash = SlotKey::trash;

// A 48-point icon on a 52-point step in a 60-point strip: widget icon 39, inset 10.5.
const StripLayout layout48 { 48, 52, 39, 0, 60 };
const QRectF screen(0, 0, 1920, 1080);

DockLayout::Strip strip(DockLook look, const QStringList& slots, const QSet<QString>& folders = {},
    bool searchRight = false, const QRectF& on = screen)
{
    DockLayout::Strip s;
    s.look = look;
    s.screen = on;
    s.margin = 6;
    s.layout = layout48;
    s.slots = slots;
    s.sections = DockSections(slots, folders, {}, look);
    s.searchRight = searchRight;
    return s;
}

struct SectionsCase {
    const char* name;
    DockLook look;
    QStringList slots;
    QSet<QString> folders;
    QMap<QString, QString> assignments;
    QStringList groups;
    std::set<int> cuts;
    int divider;
    double extra;
};

TEST(DockSectionsTest, SegmentsCutsAndDivider)
{
    const QList<SectionsCase> cases {
        { "classic with utility buttons", DockLook::classic, { "/a.app", "/b.app", downloads, trash }, {}, {},
            { "main", "main", "own:dock:downloads", "own:dock:trash" }, { 2 }, 1, 12 },
        { "classic without utility buttons", DockLook::classic, { "/a.app", "/b.app", "/c.app" }, {}, {},
            { "main", "main", "main" }, {}, 1, 0 },
        { "segmented, a folder and the buttons", DockLook::segmented,
            { "/a.app", "/b.app", "tool:x", downloads, trash }, { "tool:x" }, {},
            { "main", "main", "own:tool:x", "own:dock:downloads", "own:dock:trash" }, { 2, 3, 4 }, 2, 66 },
        { "segmented, saved segments", DockLook::segmented, { "/a.app", "/b.app", "/c.app" }, {},
            { { "/b.app", "drop:1" }, { "/c.app", "drop:1" } }, { "main", "drop:1", "drop:1" }, { 1 }, 1, 18 + 12 },
        { "segmented without slots", DockLook::segmented, {}, {}, {}, {}, {}, 0, 6 },
        { "taskbar of utility buttons only", DockLook::taskbar, { downloads, trash }, {}, {},
            { "own:dock:downloads", "own:dock:trash" }, {}, 0, 0 },
        { "assigned utility button", DockLook::classic, { "/a.app", trash }, {}, { { trash, "main" } },
            { "main", "main" }, { 1 }, 0, 12 },
    };
    for (const SectionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DockSections sections(c.slots, c.folders, c.assignments, c.look);
        EXPECT_EQ(sections.groups, c.groups);
        EXPECT_EQ(sections.cuts, c.cuts);
        EXPECT_EQ(sections.divider, c.divider);
        EXPECT_EQ(sections.extra(), c.extra);
    }
}

TEST(DockSectionsTest, AFolderOnDiskIsASegmentOfItsOwn)
{
    TestEnv env;
    const QString folder = env.home() + "/Projekte";
    const QString bundle = env.home() + "/Tool.APP";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(bundle));
    EXPECT_TRUE(DockSections::isDirectory(folder));
    EXPECT_FALSE(DockSections::isDirectory(bundle));
    EXPECT_FALSE(DockSections::isDirectory(env.home() + "/fehlt"));
    EXPECT_FALSE(DockSections::isDirectory("tool:Projekte"));
    const DockSections sections({ "/a.app", folder, bundle }, {}, {}, DockLook::segmented);
    EXPECT_EQ(sections.groups, (QStringList { "main", "own:" + folder, "main" }));
    EXPECT_EQ(sections.cuts, (std::set<int> { 1, 2 }));
}

TEST(DockSectionsTest, OrderMergesSavedOrderWithNewSlots)
{
    struct Case {
        const char* name;
        QStringList slots, order;
        QMap<QString, QString> assignments;
        QStringList expected;
    };
    const QList<Case> cases {
        { "new application before the trailing trash, new tool first", { "A", "B", "tool:T" }, { "B", trash }, {},
            { "tool:T", "B", "A", trash, downloads } },
        { "an assigned trash keeps new applications behind it", { "A", "B" }, { "B", trash }, { { trash, "main" } },
            { "B", trash, "A", downloads } },
        { "gone keys leave, duplicates count once", { "A", "C" }, { "gone", "C", "C", downloads }, {},
            { "C", "A", downloads, trash } },
        { "nothing saved", { "A", "tool:T", "B" }, {}, {}, { "tool:T", "A", "B", downloads, trash } },
        { "a saved tool stays where it was", { "A", "tool:T" }, { "A", "tool:T" }, {},
            { "A", "tool:T", downloads, trash } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DockSections::ordered(c.slots, c.order, c.assignments), c.expected);
    }
}

TEST(DockLayoutTest, WidgetIconAndPanelFrame)
{
    struct Icon {
        double icon, expected;
    };
    for (const Icon c : QList<Icon> { { 52, 42 }, { 48, 39 }, { 32, 26 }, { 24, 22 }, { 23, 21 }, { 96, 78 } })
        EXPECT_EQ(DockLayout::widgetIcon(c.icon), c.expected) << c.icon;

    // Centred above the bottom by the margin, on the main and on a second screen;
    // the taskbar spans the screen's width at its very bottom.
    EXPECT_EQ(DockLayout::dockFrame(DockLook::classic, screen, 6, 60, 293), QRectF(813, 1014, 293, 60));
    const QRectF second(1920, 200, 1280, 800);
    EXPECT_EQ(DockLayout::dockFrame(DockLook::segmented, second, 6, 60, 300), QRectF(2410, 934, 300, 60));
    EXPECT_EQ(DockLayout::dockFrame(DockLook::taskbar, second, 6, 60, 300), QRectF(1920, 940, 1280, 60));
    EXPECT_EQ(DockLayout::styleMargin(DockLook::taskbar, 6), 2);
    EXPECT_EQ(DockLayout::styleMargin(DockLook::classic, 6), 7);
    EXPECT_DOUBLE_EQ(DockLayout::islandRadius(DockLook::segmented, layout48), 39 * 0.26 + 10.5);
    EXPECT_EQ(DockLayout::islandRadius(DockLook::taskbar, layout48), 0);
}

TEST(DockLayoutTest, ClassicWithUtilityButtons)
{
    const auto s = strip(DockLook::classic, { "/a.app", "/b.app", downloads, trash });
    const auto p = DockLayout::place(s, {}, 39);
    EXPECT_EQ(p.contentWidth, 292);
    EXPECT_EQ(p.frame, QRectF(814, 1014, 292, 60));
    EXPECT_EQ(p.startX, 69);
    EXPECT_EQ(p.slotEdges, (QList<double> { 69, 121, 185, 237, 289 }));
    EXPECT_EQ(p.tileX.value("/a.app"), 69);
    EXPECT_EQ(p.tileX.value("/b.app"), 121);
    // The divider fills the gap before the downloads button.
    EXPECT_EQ(p.divider, QRectF(173, 0, 12, 60));
    EXPECT_FALSE(p.dividerHidden);
    EXPECT_EQ(p.buttons.value(downloads), QRectF(187, 6, 48, 48));
    EXPECT_EQ(p.buttons.value(trash), QRectF(239, 6, 48, 48));
    EXPECT_EQ(p.searchFrame, QRectF(10.5, 10.5, 39, 39));
    EXPECT_EQ(p.islands, (QList<QRectF> { QRectF(0, 0, 292, 60) }));
    // Pop-ups attach to a slot without the gap after it, else to the search field.
    EXPECT_EQ(DockLayout::anchor(s, p, QString("/b.app")), QRectF(121, 0, 52, 60));
    EXPECT_EQ(DockLayout::anchor(s, p, QString("/fehlt.app")), p.searchFrame);
    EXPECT_EQ(DockLayout::anchor(s, p, std::nullopt), p.searchFrame);
}

TEST(DockLayoutTest, ClassicDividerCentredBetweenSlotsAndWidgets)
{
    const auto s = strip(DockLook::classic, { "/a.app", "/b.app", "/c.app" });
    const auto p = DockLayout::place(s, { { "/a.app", 100 } }, 39);
    EXPECT_EQ(p.contentWidth, 156 + 100 + 39 + 21 + 12);
    EXPECT_EQ(p.slotEdges, (QList<double> { 69, 221, 273, 325 }));
    // min(step − i, 8) wide, centred on the boundary after the second slot.
    EXPECT_EQ(p.divider, QRectF(269, 0, 8, 60));
    EXPECT_EQ(p.widgetFrames.value("/a.app"), QRectF(75.5, 10.5, 139, 39));
    EXPECT_EQ(p.widgetFrames.size(), 1);
}

TEST(DockLayoutTest, SegmentedIslands)
{
    const auto s = strip(DockLook::segmented, { "/a.app", "/b.app", "tool:x", downloads, trash }, { "tool:x" });
    const auto p = DockLayout::place(s, {}, 39);
    EXPECT_EQ(p.contentWidth, 398);
    EXPECT_EQ(p.startX, 78);
    EXPECT_EQ(p.slotEdges, (QList<double> { 78, 130, 200, 270, 340, 392 }));
    EXPECT_EQ(p.divider, QRectF(252, 0, 18, 60));
    EXPECT_EQ(p.searchFrame, QRectF(13.5, 10.5, 39, 39));
    // The search island first, then four slot islands, each 6 points apart.
    EXPECT_EQ(p.islands,
        (QList<QRectF> { QRectF(0, 0, 66, 60), QRectF(72, 0, 116, 60), QRectF(194, 0, 64, 60), QRectF(264, 0, 64, 60),
            QRectF(334, 0, 64, 60) }));

    // With the search on the right its island comes last.
    const auto right = DockLayout::place(
        strip(DockLook::segmented, { "/a.app", "/b.app", "tool:x", downloads, trash }, { "tool:x" }, true), {}, 39);
    EXPECT_EQ(right.startX, 6);
    EXPECT_EQ(right.searchFrame, QRectF(320 + 10.5 + 9 + 6, 10.5, 39, 39));
    EXPECT_EQ(right.islands.size(), 5);
    EXPECT_EQ(right.islands.last(), right.searchFrame.adjusted(-13.5, -10.5, 13.5, 10.5));
    EXPECT_EQ(right.islands.last().right(), right.contentWidth);
}

TEST(DockLayoutTest, EmptyStrip)
{
    for (const bool searchRight : { false, true }) {
        SCOPED_TRACE(searchRight);
        const auto p = DockLayout::place(strip(DockLook::segmented, {}, {}, searchRight), {}, 39);
        // No 12-point term, the padding of an empty island list.
        EXPECT_EQ(p.contentWidth, 39 + 21 + 6);
        EXPECT_TRUE(p.dividerHidden);
        // On the right without slots the field sits as on the left.
        EXPECT_EQ(p.searchFrame, QRectF(13.5, 10.5, 39, 39));
        EXPECT_EQ(p.islands, (QList<QRectF> { QRectF(0, 0, 66, 60) }));
    }
}

TEST(DockLayoutTest, TaskbarCentresItsContentOnTheWholeWidth)
{
    const auto s = strip(DockLook::taskbar, { "/a.app", "/b.app", "/c.app" });
    const auto p = DockLayout::place(s, {}, 39);
    EXPECT_EQ(p.contentWidth, 228);
    EXPECT_EQ(p.frame, QRectF(0, 1020, 1920, 60));
    EXPECT_EQ(p.startX, 846 + 69);
    EXPECT_EQ(p.searchFrame, QRectF(846 + 10.5, 10.5, 39, 39));
    EXPECT_EQ(p.islands, (QList<QRectF> { QRectF(0, 0, 1920, 60) }));

    const auto right = DockLayout::place(strip(DockLook::taskbar, { "/a.app" }, {}, true), {}, 39);
    const double offset = std::floor((1920 - (52 + 39 + 21 + 12)) / 2);
    EXPECT_EQ(right.startX, offset + 3);
    EXPECT_EQ(right.searchFrame.x(), offset + 3 + 52 + 10.5 + 9);
}

TEST(DockLayoutTest, SearchFieldOpensWithItsWidth)
{
    struct Case {
        double extra; // width beyond the height
        double fraction;
        QRectF glyph;
        bool pinHidden;
        double fieldAlpha;
    };
    // i = 39: the glyph is 22 points collapsed and 14 open, 11 points from the left.
    const QList<Case> cases {
        { 0, 0, QRectF(8.5, 8.5, 22, 22), true, 0 },
        { -10, 0, QRectF(8.5, 8.5, 22, 22), true, 0 },
        { 53.3, 0.65, QRectF(11, 11, 17, 17), true, 0 },
        { 61.5, 0.75, QRectF(0.75 * 11 + 0.25 * 11.5, 11.5, 16, 16), false, 0.1 / 0.35 },
        { 82, 1, QRectF(11, 12.5, 14, 14), false, 1 },
        { 300, 1, QRectF(11, 12.5, 14, 14), false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const QRectF frame(10.5, 10.5, 39 + c.extra, 39);
        const auto contents = DockLayout::searchContents(frame, 17.2);
        EXPECT_NEAR(contents.fraction, c.fraction, 1e-9);
        EXPECT_NEAR(contents.glyph.x(), c.glyph.x(), 1e-9);
        EXPECT_EQ(contents.glyph.size(), c.glyph.size());
        EXPECT_EQ(contents.glyph.y(), c.glyph.y());
        EXPECT_EQ(contents.pinHidden, c.pinHidden);
        EXPECT_NEAR(contents.pinAlpha, c.fraction, 1e-9);
        EXPECT_NEAR(contents.fieldAlpha, c.fieldAlpha, 1e-9);
        EXPECT_EQ(contents.pin, QRectF(frame.right() - 34 - 3, 13, 34, 34));
        EXPECT_EQ(contents.field.height(), 18);
        EXPECT_EQ(contents.field.y(), 21);
    }
    const auto open = DockLayout::searchContents(QRectF(10.5, 10.5, 121, 39), 17);
    EXPECT_EQ(open.field.x(), 10.5 + 11 + 14 + 6);
    EXPECT_EQ(open.field.width(), 94.5 - 41.5);
    // A collapsed field leaves the text field at least one point wide.
    EXPECT_EQ(DockLayout::searchContents(QRectF(0, 0, 22, 22), 17).field.width(), 1);
    EXPECT_EQ(DockLayout::searchFont(39), 12);
    EXPECT_EQ(DockLayout::searchFont(52), 15);
    EXPECT_EQ(DockLayout::searchFont(78), 17);
}

TEST(DividerDragTest, SizeFollowsThePointerInWholePoints)
{
    DividerDrag up(52, 500);
    EXPECT_EQ(up.move(499.6), 52);
    EXPECT_EQ(up.move(499.8), std::nullopt); // still 52: nothing to rebuild
    EXPECT_EQ(up.move(480), 72);
    EXPECT_EQ(up.move(400), 96);
    EXPECT_EQ(up.move(300), std::nullopt);
    EXPECT_EQ(up.finish(), 96);

    DividerDrag down(52, 500);
    EXPECT_EQ(down.move(900), 32);
    EXPECT_EQ(down.finish(), 32);

    // A click without movement stores nothing.
    EXPECT_EQ(DividerDrag(52, 500).finish(), std::nullopt);
}

TEST(DockPointerTest, ArrowUnderAPopup)
{
    const QRectF popup(100, 100, 300, 200);
    EXPECT_EQ(DockPointer::attachFrame(popup, 250.4), QRectF(234, 299, 32, 14));
    // At the popup's very left edge the arrow stays 34 points inside, as at the right.
    EXPECT_EQ(DockPointer::attachFrame(popup, 100), QRectF(118, 299, 32, 14));
    EXPECT_EQ(DockPointer::attachFrame(popup, 900), QRectF(350, 299, 32, 14));
    // A popup narrower than 68 points centres it at its left edge plus 34.
    EXPECT_EQ(DockPointer::attachFrame(QRectF(100, 100, 40, 50), 120), QRectF(118, 149, 32, 14));
}

TEST(DockPointerTest, PopupBesideASideFolder)
{
    const QRectF available(0, 25, 1920, 1055);
    // A folder at the top left: the popup right of it, 6 points below the top;
    // the arrow at the folder's middle, at least 26 points from the popup's edges.
    const auto top = DockPointer::besideFrames(QSizeF(300, 200), QRectF(0, 30, 60, 60), available);
    EXPECT_FALSE(top.sideRight);
    EXPECT_EQ(top.popup, QRectF(75, 31, 300, 200));
    EXPECT_EQ(top.arrow, QRectF(62, 44, 14, 32));
    // A folder at the bottom right: the popup left of it, 6 points above the bottom.
    const auto bottom = DockPointer::besideFrames(QSizeF(300, 200), QRectF(1860, 1000, 60, 60), available);
    EXPECT_TRUE(bottom.sideRight);
    EXPECT_EQ(bottom.popup, QRectF(1545, 874, 300, 200));
    EXPECT_EQ(bottom.arrow, QRectF(1844, 1014, 14, 32));
}

// The slider's handle, as the style draws it.
class OpenSlider : public DockSizeSlider {
public:
    using DockSizeSlider::DockSizeSlider;
    QRect handle()
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    }
};

TEST(DockSizeSliderTest, StoresWholeNumbersOnlyEachOnce)
{
    double stored = 52;
    QList<double> writes;
    OpenSlider slider(
        false, [&] { return stored; },
        [&](double value) {
            stored = value;
            writes.append(value);
        });
    EXPECT_EQ(slider.objectName(), "DockSize");
    EXPECT_EQ(slider.accessibleName(), "Dock-Größe");
    EXPECT_EQ(slider.position(), 52);
    slider.resize(1200, 30);
    slider.show();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), slider.mapToGlobal(QPointF(at)),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &event);
    };

    // Drag the knob to the far right in small steps: many drag events fall on
    // each whole number.
    const QPoint start = slider.handle().center();
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int x = start.x(); x <= 1250; x += 2)
        send(QEvent::MouseMove, QPoint(x, start.y()), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(1250, start.y()), Qt::NoButton);
    ASSERT_FALSE(writes.isEmpty());
    for (qsizetype k = 0; k < writes.size(); ++k) {
        EXPECT_EQ(writes.at(k), std::round(writes.at(k)));
        EXPECT_EQ(writes.at(k), 53 + double(k)) << k;
    }
    EXPECT_EQ(stored, 96);

    // A knob between two numbers stores the nearer, halves upward.
    slider.setValue(6450);
    EXPECT_EQ(stored, 65);
    slider.setValue(6449);
    EXPECT_EQ(stored, 64);

    // A value stored elsewhere (the divider drag) moves the knob at the next update.
    stored = 40;
    writes.clear();
    slider.follow();
    EXPECT_EQ(slider.position(), 40);
    EXPECT_TRUE(writes.isEmpty());
}

TEST(DockSizeSliderTest, MagnificationRange)
{
    double stored = 250;
    DockSizeSlider slider(
        true, [&] { return stored; }, [&](double value) { stored = value; });
    EXPECT_EQ(slider.objectName(), "DockZoom");
    EXPECT_EQ(slider.accessibleName(), "Vergrößerung beim Überfahren");
    // A stored value beyond the range shows the knob at its end and writes nothing.
    EXPECT_EQ(slider.position(), 180);
    EXPECT_EQ(stored, 250);
}

} // namespace
