// The dock's values: its style from the plug-in's layout file, its looks, an
// item's running instance and process ids, the slot keys, and how slot keys
// combine into one sequence.
#include "dock/DockPaths.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfItem.h"
#include "dock/ShelfStyle.h"
#include "dock/SlotKey.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Feeds plain values to the dock's small types and checks what comes back, mostly without any dock
// on screen. The style tests decode this layout, or a copy with one key changed by the helper
// below, so a failing row points at a single value. The look and saved order tests go through a
// ShelfController and read the stored preferences back, each inside its own TestEnv. Slot keys are
// classified by their text and partly by what is on disk, then combined into ordered lists by
// DockPaths.
const QByteArray layout = R"({"style": "Delvane", "hoverMS": 350, "maximumCards": 6, "previewWidth": 240,
    "spacing": 2, "margin": 6, "corner": 18})";

// The layout with one key replaced (or, with an empty value, left out).
QByteArray with(const char* key, const char* value)
{
    // Works on a fresh parse each time, so one row's change never reaches the next.
    QJsonObject object = QJsonDocument::fromJson(layout).object();
    // The value is wrapped in brackets because QJsonDocument reads only an array or an object at
    // the top level. If the literal does not parse, at(0) yields Undefined, and inserting
    // Undefined removes the key.
    if (*value == 0)
        object.remove(QString::fromUtf8(key));
    else
        object.insert(QString::fromUtf8(key), QJsonDocument::fromJson(QByteArray("[") + value + "]").array().at(0));
    return QJsonDocument(object).toJson();
}

TEST(ShelfStyleTest, TheLayoutFileGivesTheStyle)
{
    const auto style = ShelfStyle::decode(layout);
    ASSERT_TRUE(style);
    // Compared by position: 350 is hoverMS, 6 maximumCards, 240 previewWidth, then spacing 2,
    // margin 6 and corner 18. Reordering the fields of ShelfStyle silently shifts these numbers.
    EXPECT_EQ(*style, (ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 }));
    // Whole numbers may be written with a zero fraction; sizes may be fractions.
    EXPECT_EQ(ShelfStyle::decode(with("hoverMS", "350.0")).value_or(ShelfStyle {}).hoverMS, 350);
    // With value_or a refused layout shows up as a wrong number instead of reading an empty
    // optional.
    EXPECT_EQ(ShelfStyle::decode(with("spacing", "2.5")).value_or(ShelfStyle {}).spacing, 2.5);
    // Keys the style does not know do no harm.
    EXPECT_TRUE(ShelfStyle::decode(with("glass", "\"clear\"")));
}

TEST(ShelfStyleTest, AnyMissingOrWrongOrUnusableValueGivesNoStyle)
{
    const struct {
        const char* key;
        const char* value; // empty: left out
    } cases[] = {
        { "style", "" },
        { "hoverMS", "" },
        { "maximumCards", "" },
        { "previewWidth", "" },
        { "spacing", "" },
        { "margin", "" },
        { "corner", "" },
        { "style", "7" },
        { "hoverMS", "\"350\"" },
        { "hoverMS", "350.5" },
        { "maximumCards", "true" },
        { "corner", "null" },
        { "spacing", "[2]" },
        // Values the dock cannot lay out or time with.
        { "previewWidth", "0" },
        { "previewWidth", "-240" },
        { "maximumCards", "0" },
        { "hoverMS", "-1" },
        { "margin", "-6" },
        { "corner", "1e999" },
        { "margin", "-1e999" },
    };
    // All other keys stay valid in each row, so only the named one can cause the refusal.
    for (const auto& c : cases)
        EXPECT_FALSE(ShelfStyle::decode(with(c.key, c.value))) << c.key << " = " << c.value;
    // A wrong top-level type, broken JSON and empty input also end in an empty result.
    EXPECT_FALSE(ShelfStyle::decode("[]"));
    EXPECT_FALSE(ShelfStyle::decode("{"));
    EXPECT_FALSE(ShelfStyle::decode(""));
    // A negative spacing and corner are the plug-in's choice.
    EXPECT_TRUE(ShelfStyle::decode(with("spacing", "-2")));
    // The sign rule differs by field: corner -1 passes here, while margin -6 is refused above.
    EXPECT_TRUE(ShelfStyle::decode(with("corner", "-1")));
}

TEST(ShelfStyleTest, TheShippedLayoutIsAStyle)
{
    QFile file(QStringLiteral(DELVANE_SOURCE_DIR "/resources/Catalog/dock.delvane/layout.json"));
    // Asserted, so that an unreadable file is reported as such and not as a bad layout.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ShelfStyle::decode(file.readAll()));
}

TEST(DockLookTest, LooksByTheirExactNames)
{
    // Declared before the controller and therefore destroyed after it.
    TestEnv env;
    ShelfController shelf;
    const struct {
        const char* stored; // nullptr: absent
        DockLook look;
    } cases[] = {
        { nullptr, DockLook::segmented },
        { "Classic Dock", DockLook::classic },
        { "Segmented", DockLook::segmented },
        { "Taskbar", DockLook::taskbar },
        { "segmented", DockLook::segmented },
        { "taskbar", DockLook::segmented },
        { "Islands", DockLook::segmented },
    };
    // One controller serves all rows, so look() has to follow the stored value as it changes. The
    // lower-case "taskbar" row proves that case matters: it falls back to segmented. The
    // lower-case "segmented" row alone could not tell a match from the fallback.
    for (const auto& c : cases) {
        if (c.stored)
            DockPrefs::shelfLook.set(QString::fromUtf8(c.stored));
        else
            DockPrefs::shelfLook.remove();
        EXPECT_EQ(shelf.look(), c.look) << (c.stored ? c.stored : "(absent)");
    }
    // An unknown name gives nothing here; the fallback to segmented is added by look().
    EXPECT_FALSE(DockLooks::fromRawValue(QStringLiteral("Classic")));

    // Setting another look stores its name; the same one writes nothing.
    DockPrefs::shelfLook.remove();
    int changes = 0;
    QObject::connect(&shelf, &ShelfController::changed, [&changes] { ++changes; });
    // With nothing stored the look is already segmented, so the key must stay absent.
    shelf.setLook(DockLook::segmented);
    EXPECT_FALSE(DockPrefs::shelfLook.present());
    shelf.setLook(DockLook::taskbar);
    EXPECT_EQ(DockPrefs::shelfLook.value(), "Taskbar");
    // Two calls, one signal: the call that changed nothing stayed silent.
    EXPECT_EQ(changes, 1);
}

RunningApp instance(qint32 pid, bool active = false)
{
    RunningApp app;
    app.pid = pid;
    app.active = active;
    return app;
}

TEST(ShelfItemTest, RunningInstanceAndProcessIds)
{
    ShelfItem item;
    EXPECT_FALSE(item.running());
    EXPECT_TRUE(item.pids().isEmpty());
    // Listed out of order, so that the first listed (412) differs from the lowest (97), and pids()
    // must sort.
    item.instances = { instance(412), instance(97), instance(305) };
    EXPECT_EQ(item.running()->pid, 412) << "neither active: the first listed";
    EXPECT_EQ(item.pids(), (QList<qint32> { 97, 305, 412 }));
    // An active instance wins over the first listed one.
    item.instances[2].active = true;
    EXPECT_EQ(item.running()->pid, 305);
}

TEST(SlotKeyTest, WhatAKeyNames)
{
    TestEnv env;
    // A folder key needs a real directory: this one is created, while "Ablage/weg" is not and so
    // counts as other.
    QDir().mkpath(env.path("Ablage/Projekte"));
    QDir().mkpath(env.path("Programme/Notizen.app"));
    using Kind = SlotKey::Kind;
    const struct {
        QString key;
        Kind kind;
    } cases[] = {
        { "/Applications/Safari.app", Kind::application },
        { "/Applications/Safari.APP", Kind::application },
        { env.path("Programme/Notizen.app"), Kind::application },
        { env.path(".local/share/applications/org.gnome.Calculator.desktop"), Kind::application },
        { env.path("Ablage/Projekte"), Kind::folder },
        { env.path("Ablage/weg"), Kind::other },
        { "Safari.app", Kind::other },
        { "/usr/bin/xterm", Kind::other },
        { "tool:slack", Kind::tool },
        { "cmd:track", Kind::command },
        { "chat", Kind::chat },
        { "dock:downloads", Kind::downloads },
        { "dock:trash", Kind::trash },
    };
    // Applications are told by an absolute path and its ending, whatever the case:
    // "/Applications/Safari.APP" counts, a bare "Safari.app" does not. The .desktop file is never
    // created here and still counts.
    for (const auto& c : cases)
        EXPECT_EQ(SlotKey::kind(c.key), c.kind) << c.key.toStdString();
    EXPECT_EQ(SlotKey::tool("quarn"), "tool:quarn");
    EXPECT_EQ(SlotKey::command("track"), "cmd:track");
    const QUuid id = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
    // The id is written in upper case without braces, unlike QUuid::toString(), which gives lower
    // case with braces.
    EXPECT_EQ(SlotKey::dropSegment(id), "drop:1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
}

TEST(DockPathsTest, TheSequenceOfAStrip)
{
    const QStringList tools { "tool:chat", "tool:slack" };
    // The arguments are the saved order, the tools and the applications. Tools that the saved
    // order lacks go in front.
    EXPECT_EQ(DockPaths::sequence({ "/A", "/B" }, tools, { "/A", "/B" }),
        (QStringList { "tool:chat", "tool:slack", "/A", "/B" }));
    // The index counts in the list before the moved keys are taken out. Removing "tool:chat" from
    // position 0 turns index 3 into 2, which lands between "/A" and "/B".
    const QStringList merged = DockPaths::merged({ "tool:chat", "tool:slack", "/A", "/B" }, { "tool:chat" }, 3);
    EXPECT_EQ(merged, (QStringList { "tool:slack", "/A", "tool:chat", "/B" }));
    // A saved order that names every key comes back unchanged.
    EXPECT_EQ(DockPaths::sequence(merged, tools, { "/A", "/B" }), merged);
    EXPECT_EQ(DockPaths::sequence(merged, { "tool:chat" }, { "/B" }), (QStringList { "tool:chat", "/B" }));
    // Nothing is taken out before index 0, so here the index needs no shift.
    EXPECT_EQ(DockPaths::merged(merged, { "/B" }, 0), (QStringList { "/B", "tool:slack", "/A", "tool:chat" }));
    // Gone keys drop out, unknown applications follow, duplicates stand once.
    EXPECT_EQ(
        DockPaths::sequence({ "/C", "/A", "tool:gone", "/A" }, {}, { "/A", "/B", "/B" }), (QStringList { "/A", "/B" }));
}

TEST(DockPathsTest, MergingClampsTheIndexAndKeepsEachKeyOnce)
{
    const QStringList order { "/A", "/B", "/C" };
    // Index -3 becomes 0, and 99 below becomes 3, the end of the list.
    EXPECT_EQ(DockPaths::merged(order, { "/X" }, -3), (QStringList { "/X", "/A", "/B", "/C" }));
    EXPECT_EQ(DockPaths::merged(order, { "/X" }, 99), (QStringList { "/A", "/B", "/C", "/X" }));
    // "/C" stood behind index 1, so the index stays 1. The second "/C" is dropped and the new keys
    // keep their given order.
    EXPECT_EQ(DockPaths::merged(order, { "/C", "/X", "/C" }, 1), (QStringList { "/A", "/C", "/X", "/B" }));
    EXPECT_EQ(DockPaths::merged({}, { "/X" }, 5), (QStringList { "/X" }));
}

TEST(DockOrderTest, TheSavedOrderKeepsItsFirst200Keys)
{
    TestEnv env;
    ShelfController shelf;
    QStringList keys;
    // 50 keys more than are kept, so /App200.app and those after it must be cut.
    for (int i = 0; i < 250; ++i)
        keys.append(QStringLiteral("/App%1.app").arg(i));
    shelf.setOrder(keys);
    EXPECT_EQ(DockPrefs::shelfOrder.value(), keys.first(200));
    // A shorter list replaces the stored one; nothing of the 200 keys remains.
    shelf.setOrder(keys.first(3));
    EXPECT_EQ(DockPrefs::shelfOrder.value(), keys.first(3));
}

} // namespace
