#include "platform/Workspace.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimWindowServer.h"
#include "support/TestEnv.h"
#include "windows/WindowInfo.h"

#include <gtest/gtest.h>

namespace {
// "#7 Title" for a window-server window, "#7 Title ax" / "- Title ax min" for
// Accessibility windows, in the order load() returns them.
QStringList brief(const QList<WindowInfo>& windows)
{
    QStringList lines;
    for (const WindowInfo& w : windows) {
        QString line = w.id ? QStringLiteral("#%1").arg(*w.id) : QStringLiteral("-");
        line += QLatin1Char(' ') + w.title;
        if (w.element)
            line += QStringLiteral(" ax");
        if (w.minimized)
            line += QStringLiteral(" min");
        lines.append(line);
    }
    return lines;
}

QVariantMap rawWindow(QVariant pid, QVariant number, QVariant layer, QVariant bounds, QVariant name = {})
{
    QVariantMap w { { WindowKey::ownerPid, pid }, { WindowKey::number, number }, { WindowKey::layer, layer },
        { WindowKey::bounds, bounds } };
    if (name.isValid())
        w.insert(WindowKey::name, name);
    return w;
}

constexpr qint32 app = 4242;
const QRectF doc(100, 100, 400, 300);

class WindowListTest : public ::testing::Test {
protected:
    TestEnv env;
    SimWindowServer& server = simWindowServer();
    SimAccessibility& ax = simAccessibility();
};

TEST_F(WindowListTest, KeepsOnlyOrdinaryWindowsOfAtLeastEightyByFortyEight)
{
    server.addWindow(app, 1, "too narrow", { 0, 0, 79, 300 });
    server.addWindow(app, 2, "too low", { 0, 0, 300, 47 });
    server.addWindow(app, 3, "smallest", { 0, 0, 80, 48 });
    server.addWindow(app, 4, "floating", { 0, 0, 300, 300 }, 3);
    server.addWindow(app, 5, "front", { 10, 20, 300, 300 });
    const auto windows = WindowInfo::list();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0].first, app);
    EXPECT_EQ(windows[0].second, (WindowInfo { std::nullopt, 3u, "smallest", std::nullopt, false, { 0, 0, 80, 48 } }));
    EXPECT_EQ(windows[1].second.id, 5u);
    EXPECT_EQ(windows[1].second.rect, QRectF(10, 20, 300, 300));
    EXPECT_EQ(server.lastOptions(), 17);
}

TEST_F(WindowListTest, RejectsEntriesOfTheWrongShape)
{
    const QVariant bounds = boundsDictionary({ 0, 0, 200, 200 });
    server.addRaw(rawWindow("4242", 1u, 0, bounds, "pid as text"));
    server.addRaw(rawWindow(qint64(1) << 33, 2u, 0, bounds, "pid beyond 32 bits"));
    server.addRaw(rawWindow(app, -3, 0, bounds, "negative number"));
    server.addRaw(rawWindow(app, 4u, "0", bounds, "layer as text"));
    server.addRaw(rawWindow(app, 5u, 0, QVariant("0 0 200 200"), "bounds as text"));
    server.addRaw(
        rawWindow(app, 6u, 0, QVariantMap { { "X", 0 }, { "Y", 0 }, { "Width", 200 } }, "bounds without height"));
    server.addRaw(rawWindow(app, 7u, 0, bounds, 42));
    server.addRaw(rawWindow(app, 8.0, 0, bounds));
    const auto windows = WindowInfo::list();
    ASSERT_EQ(windows.size(), 2);
    // A name that is no text is an empty title; a missing one too.
    EXPECT_EQ(windows[0].second.id, 7u);
    EXPECT_EQ(windows[0].second.title, QString());
    EXPECT_EQ(windows[1].second.id, 8u);
}

TEST_F(WindowListTest, FiltersByProcessAndCountsPerProcess)
{
    server.addWindow(app, 1, "a", doc);
    server.addWindow(77, 2, "b", doc);
    server.addWindow(app, 3, "c", doc);
    server.addWindow(88, 4, "tiny", { 0, 0, 20, 20 });
    const auto mine = WindowInfo::list(app);
    ASSERT_EQ(mine.size(), 2);
    EXPECT_EQ(mine[0].second.title, "a");
    EXPECT_EQ(mine[1].second.title, "c");
    const QMap<qint32, int> counts = WindowInfo::counts();
    EXPECT_EQ(counts, (QMap<qint32, int> { { app, 2 }, { 77, 1 } }));
    EXPECT_FALSE(counts.contains(88));
}

TEST_F(WindowListTest, MissingListIsEmpty)
{
    server.addWindow(app, 1, "a", doc);
    server.setUnavailable(true);
    EXPECT_TRUE(WindowInfo::list().isEmpty());
    EXPECT_TRUE(WindowInfo::counts().isEmpty());
    EXPECT_TRUE(WindowInfo::load(app).isEmpty());
}

TEST_F(WindowListTest, FrameNeedsPositionAndSizeOfTheirTypes)
{
    const AXElement w = ax.addWindow(app, "x", { 5, 6, 300, 200 });
    EXPECT_EQ(WindowInfo::frame(w), QRectF(5, 6, 300, 200));
    ax.put(w, AX::size, QPointF(300, 200));
    EXPECT_EQ(WindowInfo::frame(w), QRectF());
    ax.put(w, AX::size, QSizeF(300, 200));
    ax.put(w, AX::position, std::monostate {});
    EXPECT_EQ(WindowInfo::frame(w), QRectF());
}

// --- merging the two lists ---

struct ServerWindow {
    quint32 number;
    QString title;
    QRectF rect;
};
struct AxWindow {
    QString title;
    QRectF rect;
    bool minimized = false;
    QString role = QStringLiteral("AXWindow");
};
struct MergeCase {
    const char* name;
    std::vector<ServerWindow> server;
    std::vector<AxWindow> ax;
    QStringList expected;
};

void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowMergeTest : public ::testing::TestWithParam<MergeCase> {
protected:
    TestEnv env;
};

TEST_P(WindowMergeTest, Load)
{
    const MergeCase& c = GetParam();
    for (const ServerWindow& w : c.server)
        simWindowServer().addWindow(app, w.number, w.title, w.rect);
    simWindowServer().addWindow(app + 1, 99, "someone else", doc);
    for (const AxWindow& w : c.ax) {
        const AXElement element = simAccessibility().addWindow(app, w.title, w.rect, w.minimized);
        simAccessibility().put(element, AX::role, w.role);
    }
    const QList<WindowInfo> loaded = WindowInfo::load(app);
    EXPECT_EQ(brief(loaded), c.expected);
    for (const WindowInfo& w : loaded)
        EXPECT_FALSE(w.owner.has_value());
}

const QRectF shiftedBy2_9(102.9, 100, 400, 300);
const QRectF shiftedBy3(103, 100, 400, 300);
const QRectF elsewhere(700, 500, 400, 300);

INSTANTIATE_TEST_SUITE_P(Rules, WindowMergeTest,
    ::testing::Values(
        MergeCase { "ExactFrameTakesTheNumber", { { 1, "Doc", doc } }, { { "Doc", doc } }, { "#1 Doc ax" } },
        MergeCase { "FrameWithinTolerance", { { 1, "Doc", doc } }, { { "", shiftedBy2_9 } }, { "#1  ax" } },
        MergeCase { "FrameAtToleranceIsNoMatch", { { 1, "Doc", doc } }, { { "", shiftedBy3 } }, { "-  ax", "#1 Doc" } },
        MergeCase {
            "HeightWithinTolerance", { { 1, "Doc", doc } }, { { "", { 100, 100, 400, 302.5 } } }, { "#1  ax" } },
        MergeCase {
            "TitleBreaksTheTie", { { 1, "A", doc }, { 2, "B", doc } }, { { "B", doc } }, { "#2 B ax", "#1 A" } },
        MergeCase { "NoTitleMatchNoNumber", { { 1, "X", doc }, { 2, "Y", doc } }, { { "B", doc } },
            { "- B ax", "#1 X", "#2 Y" } },
        MergeCase {
            "BothWithTitleAndFrameAreDropped", { { 1, "B", doc }, { 2, "B", doc } }, { { "B", doc } }, { "- B ax" } },
        MergeCase { "NumberClaimedOnce", { { 1, "", doc } }, { { "", doc }, { "", doc } }, { "#1  ax", "-  ax" } },
        MergeCase { "MinimisedNeverNumberedKeptAnySize", { { 1, "Min", doc } },
            { { "Min", { 0, 0, 10, 10 }, true }, { "Min", doc, true } }, { "- Min ax min", "- Min ax min", "#1 Min" } },
        MergeCase { "SmallWindowSkipped", { { 1, "Doc", doc } }, { { "Doc", { 100, 100, 79, 300 } } }, { "#1 Doc" } },
        MergeCase { "OtherRolesSkipped", { { 1, "Doc", doc } }, { { "Doc", doc, false, "AXSheet" } }, { "#1 Doc" } },
        MergeCase { "MovedWindowMatchesByUniqueTitle", { { 1, "Doc", doc }, { 2, "Two", elsewhere } },
            { { "Doc", { 300, 300, 500, 400 } } }, { "#1 Doc ax", "#2 Two" } },
        MergeCase { "TitleNotUniqueAmongAccessibilityWindows", { { 1, "Doc", doc } },
            { { "Doc", { 300, 300, 500, 400 } }, { "Doc", { 320, 320, 500, 400 } } },
            { "- Doc ax", "- Doc ax", "#1 Doc" } },
        MergeCase { "TitleNotUniqueAmongServerWindows", { { 1, "Doc", doc }, { 2, "Doc", elsewhere } },
            { { "Doc", { 300, 300, 500, 400 } } }, { "- Doc ax", "#1 Doc", "#2 Doc" } },
        MergeCase { "AccessibilityOrderFirstThenTheRest", { { 1, "Front", doc }, { 2, "Back", elsewhere } },
            { { "Back", elsewhere } }, { "#2 Back ax", "#1 Front" } }),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST_F(WindowListTest, WithoutTrustLoadIsTheServerList)
{
    server.addWindow(app, 1, "Doc", doc);
    server.addWindow(app, 2, "Other", elsewhere);
    ax.addWindow(app, "Doc", doc);
    ax.setTrusted(false);
    EXPECT_EQ(brief(WindowInfo::load(app)), (QStringList { "#1 Doc", "#2 Other" }));
}

TEST_F(WindowListTest, UnreadableWindowListFallsBackToTheServerList)
{
    server.addWindow(app, 1, "Doc", doc);
    ax.put(ax.application(app), AX::windows, QString("not a list"));
    EXPECT_EQ(brief(WindowInfo::load(app)), QStringList { "#1 Doc" });
    ax.put(ax.application(app), AX::windows, QList<AXElement> {});
    EXPECT_EQ(brief(WindowInfo::load(app)), QStringList { "#1 Doc" });
    EXPECT_TRUE(ax.log().contains(QStringLiteral("timeout app%1 0.3").arg(app)));
}

TEST_F(WindowListTest, OwnHelperWindowsWithoutServerWindowAreSkipped)
{
    const qint32 self = workspace().ownPid();
    server.addWindow(self, 1, "Panel", doc);
    ax.addWindow(self, "Panel", doc);
    ax.addWindow(self, "Offscreen helper", elsewhere);
    ax.addWindow(self, "Minimised", elsewhere, true);
    EXPECT_EQ(brief(WindowInfo::load(self)), (QStringList { "#1 Panel ax", "- Minimised ax min" }));
}
} // namespace
