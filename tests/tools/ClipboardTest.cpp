// The clipboard history: what capture() takes and passes over, its limits, the
// poll that reconcile() starts and stops, and the clipboard page.
#include "panel/PanelFixture.h"

#include "base/Defaults.h"
#include "base/Globals.h"

#include "platform/sim/SimPasteboard.h"
#include "tools/QuickTools.h"

#include <QBuffer>
#include <QImage>
#include <QScopeGuard>

namespace {

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xffffffffu;
}

QByteArray bigEndian(quint32 value)
{
    const char bytes[] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    return QByteArray(bytes, 4);
}

QByteArray chunk(const QByteArray& type, const QByteArray& body)
{
    return bigEndian(quint32(body.size())) + type + body + bigEndian(crc32(type + body));
}

// A real PNG of one pixel, padded to exactly `bytes` (100 or more) by a private chunk.
QByteArray png(qsizetype bytes)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    pixel.save(&buffer, "PNG");
    const QByteArray end = chunk("IEND", {});
    file.chop(end.size());
    return file + chunk("ppAd", QByteArray(bytes - file.size() - 2 * end.size(), 'x')) + end;
}

SimPasteboard::Item text(const QString& value)
{
    return { { QStringLiteral("text/plain"), value.toUtf8() } };
}

class Clipboard : public PanelTest {
protected:
    void SetUp() override { TestRegistry::activate(TestRegistry::plugin("clipboard", { "clip" })); }
    QuickTools& hub() { return *m().features; }
    // Copies the item, as another program would, and lets the hub look.
    bool copy(SimPasteboard::Item item)
    {
        simPasteboard().copy(std::move(item));
        return hub().capture();
    }
    QStringList history()
    {
        QStringList list;
        for (const QuickTools::Clip& clip : std::as_const(hub().clips))
            list << (clip.text ? *clip.text : QStringLiteral("png %1").arg(clip.image->size()));
        return list;
    }
};

TEST_F(Clipboard, CaptureTakesTextsOnceAndNewestFirst)
{
    EXPECT_TRUE(copy(text("eins")));
    EXPECT_TRUE(copy(text("zwei")));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(copy(text("eins")));
    EXPECT_EQ(history(), (QStringList { "eins", "zwei" }));
    const QUuid first = hub().clips.first().id;
    EXPECT_TRUE(copy(text("zwei")));
    EXPECT_EQ(history(), (QStringList { "zwei", "eins" }));
    EXPECT_NE(hub().clips.first().id, first);

    // Nothing new on the pasteboard: one look at the count, no reading.
    const int reads = simPasteboard().reads();
    EXPECT_FALSE(hub().capture());
    EXPECT_EQ(simPasteboard().reads(), reads);
}

TEST_F(Clipboard, TextLimitAndTheImageBesideIt)
{
    const QString limit(65536, u'a');
    EXPECT_TRUE(copy(text(limit)));
    EXPECT_EQ(hub().clips.first().text->size(), 65536);

    // One byte more, counted in UTF-8: "ä" is two.
    const QString over = QString(65535, u'a') + u'ä';
    EXPECT_FALSE(copy(text(over)));
    SimPasteboard::Item both = text(over);
    both.insert(pngType, png(1000));
    EXPECT_TRUE(copy(both));
    EXPECT_EQ(history().first(), "png 1000");
    EXPECT_FALSE(copy(text(QString())));
}

// Sizes are looked at before anything is fetched: an item too large for the
// history costs no copy of it.
TEST_F(Clipboard, ALargeItemIsNotFetched)
{
    SimPasteboard::Item large = text(QString(8 << 20, u'a'));
    large.insert(pngType, png(3000000));
    const qint64 before = simPasteboard().fetched();
    EXPECT_FALSE(copy(large));
    EXPECT_EQ(simPasteboard().fetched(), before);
    EXPECT_TRUE(history().isEmpty());
}

// What is called a PNG has to be one: it is put back on the clipboard as one.
TEST_F(Clipboard, OnlyARealPngIsTaken)
{
    const QByteArray good = png(5000);
    ASSERT_FALSE(QImage::fromData(good, "PNG").isNull()) << "the fixture is a PNG";
    QByteArray badCheck = good;
    badCheck[40] = char(badCheck[40] ^ 1);
    QByteArray noHeader = good;
    noHeader.replace(12, 4, "ppAd");
    struct Case {
        const char* name;
        QByteArray data;
        bool taken;
    } cases[] = {
        { "a PNG", good, true },
        { "only the signature", QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(1000, 'x'), false },
        { "cut short", good.left(good.size() - 20), false },
        { "a damaged chunk", badCheck, false },
        { "no header first", noHeader, false },
        { "more after its end", good + "x", false },
        { "no PNG at all", "GIF89a", false },
        { "nothing", QByteArray(), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(copy({ { pngType, c.data } }), c.taken) << c.name;
    EXPECT_EQ(history(), QStringList { "png 5000" });
}

TEST_F(Clipboard, MarkedItemsAreNeverTaken)
{
    const char* markers[] = { "org.nspasteboard.ConcealedType", "org.nspasteboard.TransientType",
        "org.nspasteboard.AutoGeneratedType", "com.agilebits.onepassword" };
    for (const char* marker : markers) {
        SimPasteboard::Item item = text("geheim");
        item.insert(QString::fromLatin1(marker), QByteArray());
        EXPECT_FALSE(copy(item)) << marker;
    }
    SimPasteboard::Item secret = text("kennwort");
    secret.insert("x-kde-passwordManagerHint", "secret");
    EXPECT_FALSE(copy(secret));
    EXPECT_TRUE(history().isEmpty());
    // The hint with another value marks nothing.
    SimPasteboard::Item plain = text("offen");
    plain.insert("x-kde-passwordManagerHint", "public");
    EXPECT_TRUE(copy(plain));

    // Row 2 says so for a marked item.
    secret.insert("org.nspasteboard.ConcealedType", QByteArray());
    simPasteboard().copy(secret);
    m().quickCommand("clip", "");
    m().rows()[1].run();
    EXPECT_EQ(m().notice(), "Kein geeigneter Inhalt");
}

TEST_F(Clipboard, TheHistoryKeepsTwentyFourEntriesAndEightMegabytesOfImages)
{
    for (int i = 1; i <= 25; ++i)
        copy(text(QString::number(i)));
    ASSERT_EQ(hub().clips.size(), 24);
    EXPECT_EQ(history().first(), "25");
    EXPECT_EQ(history().last(), "2");

    EXPECT_TRUE(copy({ { pngType, png(2000000) } }));
    EXPECT_FALSE(copy({ { pngType, png(2000001) } }));
    EXPECT_EQ(history().first(), "png 2000000");

    hub().clips.clear();
    copy(text("alt"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(copy({ { pngType, png(1900000) } }));
    EXPECT_EQ(history().size(), 5);
    EXPECT_TRUE(copy({ { pngType, png(1900000) } }));
    // From the old end, the text too, until the images fit.
    EXPECT_EQ(history(), QStringList(4, "png 1900000"));
}

TEST_F(Clipboard, RestoredEntriesComeBackToTheFront)
{
    copy(text("eins"));
    copy({ { pngType, png(200) } });
    copy(text("zwei"));
    hub().clips[2].restore();
    EXPECT_EQ(simPasteboard().item().value("text/plain"), "eins");
    EXPECT_TRUE(hub().capture());
    EXPECT_EQ(history(), (QStringList { "eins", "zwei", "png 200" }));
    hub().clips[2].restore();
    EXPECT_EQ(simPasteboard().item().keys(), QStringList { pngType });
    EXPECT_TRUE(hub().capture());
    EXPECT_EQ(history(), (QStringList { "png 200", "eins", "zwei", "png 200" }));
}

TEST_F(Clipboard, ReconcileStartsOneQuietPoll)
{
    pref().setBoolean("clipRecord", true);
    simPasteboard().copy(text("schon da"));
    const int timers = env.clock().pending();
    hub().reconcile();
    EXPECT_TRUE(hub().timer.active());
    EXPECT_EQ(env.clock().pending(), timers + 1);
    EXPECT_EQ(hub().lastChange, simPasteboard().changeCount()) << "what was there is not taken";
    simPasteboard().copy(text("neu"));
    hub().reconcile();
    EXPECT_EQ(env.clock().pending(), timers + 1);
    EXPECT_EQ(hub().lastChange, simPasteboard().changeCount() - 1) << "a second call keeps the count";

    env.clock().advance(1.5);
    EXPECT_EQ(history(), QStringList { "neu" });

    // Asleep, the poll takes nothing; the first tick after waking does.
    m().screenAsleep = true;
    simPasteboard().copy(text("im Schlaf"));
    env.clock().advance(3);
    EXPECT_EQ(history(), QStringList { "neu" });
    m().screenAsleep = false;
    env.clock().advance(1.5);
    EXPECT_EQ(history(), (QStringList { "im Schlaf", "neu" }));
}

TEST_F(Clipboard, ReconcileStopsThePollAndKeepsOrEmptiesTheHistory)
{
    struct Case {
        bool plugin;
        bool record;
        bool emptied;
    };
    for (const Case& c : { Case { true, false, false }, Case { false, true, true }, Case { false, false, true } }) {
        TestRegistry::activate(TestRegistry::plugin("clipboard", { "clip" }));
        pref().setBoolean("clipRecord", true);
        hub().reconcile();
        copy(text("eintrag"));
        if (!c.plugin)
            TestRegistry::deactivate("clipboard");
        pref().setBoolean("clipRecord", c.record);
        hub().reconcile();
        EXPECT_FALSE(hub().timer.active());
        EXPECT_EQ(hub().clips.isEmpty(), c.emptied) << c.plugin << c.record;
        EXPECT_EQ(hub().lastChange, -1);
    }
}

TEST_F(Clipboard, ThePollShowsANewEntryOnlyOnTheClipboardPage)
{
    pref().setBoolean("clipRecord", true);
    hub().reconcile();
    int changes = 0;
    QObject::connect(&m(), &Model::changed, [&changes] { ++changes; });
    simPasteboard().copy(text("anderswo"));
    env.clock().advance(1.5);
    EXPECT_EQ(changes, 0);
    m().quickCommand("clip", "");
    changes = 0;
    simPasteboard().copy(text("hier"));
    env.clock().advance(1.5);
    EXPECT_EQ(changes, 1);
}

TEST_F(Clipboard, ThePage)
{
    // Sizes are written in the user's language.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    m().quickCommand("clip", "");
    QList<Row> rows = m().rows();
    EXPECT_EQ(titles(rows), (QStringList { "Verlauf aktivieren", "Aktuellen Inhalt übernehmen" }));
    EXPECT_EQ(rows[0].sub, "Nur im RAM · max. 24 Texte und PNGs · kann sensible Inhalte enthalten");
    EXPECT_EQ(rows[1].sub, "Text bis 64 KB oder PNG bis 2 MB");

    // Row 2 takes the item even without recording, and even when it was seen.
    simPasteboard().copy(text(QString(200, u'z')));
    hub().capture();
    hub().clips.clear();
    rows[1].run();
    simPasteboard().copy({ { pngType, png(1900000) } });
    m().rows()[1].run();
    rows = m().rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[2].title, "Verlauf leeren");
    EXPECT_EQ(rows[3].title, "Bild · 1,9 MB");
    EXPECT_EQ(rows[3].icon, "photo");
    EXPECT_EQ(rows[4].title, QString(160, u'z'));
    EXPECT_EQ(rows[4].icon, "doc.text");
    EXPECT_EQ(rows[4].sub, "Erneut kopieren");
    rows[4].run();
    EXPECT_EQ(m().notice(), "Kopiert");
    EXPECT_EQ(simPasteboard().item().value("text/plain").size(), 200);

    // The query filters the entries, never the first three rows.
    m().query = QStringLiteral("bild");
    EXPECT_EQ(titles(m().rows()),
        (QStringList { "Verlauf aktivieren", "Aktuellen Inhalt übernehmen", "Verlauf leeren", "Bild · 1,9 MB" }));
    m().query = QString();

    // The recording switch: on starts the poll; off empties the history as well.
    m().rows()[0].run();
    EXPECT_TRUE(pref().boolean("clipRecord"));
    EXPECT_TRUE(hub().timer.active());
    EXPECT_EQ(m().rows()[0].title, "Verlauf ausschalten und leeren");
    m().rows()[0].run();
    EXPECT_FALSE(pref().boolean("clipRecord"));
    EXPECT_FALSE(hub().timer.active());
    EXPECT_TRUE(hub().clips.isEmpty());
}

} // namespace
