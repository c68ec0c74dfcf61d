// The quick tools on a real X display (Xvfb with openbox): the clipboard history
// between two programs, our own area selection and colour sampler driven by
// XTest, and text recognition of a selected area.
#include "HelperChild.h"

#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"

#include <QBuffer>
#include <QImage>
#include <QThread>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace {

class X11Tools : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x11.start()) << x11.problem().toStdString(); }
    TestEnv env;
    X11Session x11;
};

QByteArray offer(const QList<std::pair<QByteArray, QByteArray>>& item)
{
    QByteArray line = "offer";
    for (const auto& [type, data] : item)
        line += " " + type + "=" + data.toBase64();
    return line;
}

QByteArray textItem(const QString& text)
{
    return "text:" + text.toUtf8().toBase64();
}

TEST_F(X11Tools, TheClipboardHistoryBetweenTwoPrograms)
{
    HelperChild owner("clip", x11.display(), env.home());
    HelperChild recorder("clip", x11.display(), env.home());
    ASSERT_EQ(owner.line(), "ready");
    ASSERT_EQ(recorder.line(), "ready");

    ASSERT_EQ(owner.ask(offer({ { "text/plain", "Hallo aus Xvfb" } })), "ok");
    EXPECT_EQ(recorder.ask("capture"), "taken " + textItem("Hallo aus Xvfb"));
    EXPECT_EQ(recorder.ask("capture"), "passed " + textItem("Hallo aus Xvfb")) << "nothing new";

    // A password manager's secret is passed over, with its text.
    ASSERT_EQ(owner.ask(offer({ { "text/plain", "Kennwort" }, { "x-kde-passwordManagerHint", "secret" } })), "ok");
    EXPECT_EQ(recorder.ask("capture"), "passed " + textItem("Hallo aus Xvfb"));
    ASSERT_EQ(owner.ask(offer({ { "text/plain", "verdeckt" }, { "org.nspasteboard.ConcealedType", "" } })), "ok");
    EXPECT_EQ(recorder.ask("capture"), "passed " + textItem("Hallo aus Xvfb"));

    // An image, as PNG.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    ASSERT_EQ(owner.ask(offer({ { "image/png", png } })), "ok");
    EXPECT_EQ(
        recorder.ask("capture"), "taken image:" + QByteArray::number(png.size()) + " " + textItem("Hallo aus Xvfb"));

    // Copied again from the history, the other program reads it, and the
    // history takes it back to the front.
    ASSERT_EQ(recorder.ask("restore 1"), "ok");
    EXPECT_EQ(owner.ask("read"), textItem("Hallo aus Xvfb"));
    EXPECT_EQ(
        recorder.ask("capture"), "taken " + textItem("Hallo aus Xvfb") + " image:" + QByteArray::number(png.size()));
}

// The history looks at an item's size before it fetches it: a text of 64 MiB in
// another program is passed over without coming across (the owner sends it in
// parts, announcing its size first), and the limits hold to the byte.
TEST_F(X11Tools, TheClipboardHistoryFetchesNothingTooLarge)
{
    HelperChild owner("clip", x11.display(), env.home());
    HelperChild recorder("clip", x11.display(), env.home());
    ASSERT_EQ(owner.line(), "ready");
    ASSERT_EQ(recorder.line(), "ready");
    const auto peak = [&recorder] { return recorder.ask("peak").value_or("0").toLongLong(); };

    ASSERT_EQ(owner.ask(offer({ { "text/plain", QByteArray(65536, 'x') } })), "ok");
    ASSERT_EQ(recorder.ask("capture").value_or("").left(5), "taken");
    const qint64 before = peak();
    ASSERT_EQ(owner.ask("offer-large text/plain 67108864"), "ok");
    EXPECT_EQ(recorder.ask("capture").value_or("").left(6), "passed");
    EXPECT_LT(peak() - before, 16 * 1024) << "KiB more while passing over 64 MiB";

    ASSERT_EQ(owner.ask(offer({ { "text/plain", QByteArray(65537, 'y') } })), "ok");
    EXPECT_EQ(recorder.ask("capture").value_or("").left(6), "passed");

    // Images the owner sends in parts (noise does not compress): one below the
    // limit of 2,000,000 bytes is taken, one above it is not.
    const auto noise = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        quint32 seed = 7;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    };
    const QByteArray small = noise(700, 700), large = noise(1000, 700);
    ASSERT_TRUE(small.size() > 1000000 && small.size() < 2000000) << small.size();
    ASSERT_GT(large.size(), 2000000);
    ASSERT_EQ(owner.ask(offer({ { "image/png", small } })), "ok");
    const QByteArray taken = recorder.ask("capture").value_or("");
    EXPECT_TRUE(taken.startsWith("taken image:" + QByteArray::number(small.size()) + " "))
        << taken.left(80).constData();
    ASSERT_EQ(owner.ask(offer({ { "image/png", large } })), "ok");
    EXPECT_EQ(recorder.ask("capture").value_or("").left(6), "passed");
}

TEST_F(X11Tools, TheAreaSelectionTakesWhatWasOnTheScreen)
{
    HelperChild helper("area", x11.display(), env.home());
    ASSERT_EQ(helper.line(), "ready");
    XTestClient pointer;
    pointer.drag({ 150, 150 }, { 250, 210 });
    const auto answer = helper.line();
    ASSERT_TRUE(answer);
    const QList<QByteArray> words = answer->split(' ');
    ASSERT_EQ(words.size(), 4) << answer->toStdString();
    EXPECT_EQ(words[0], "area");
    EXPECT_NEAR(words[1].toInt(), 100, 2);
    EXPECT_NEAR(words[2].toInt(), 60, 2);
    EXPECT_EQ(words[3], "FF0000") << "the red square under the selection";
}

TEST_F(X11Tools, EscapeCancelsTheSelection)
{
    HelperChild helper("area", x11.display(), env.home());
    ASSERT_EQ(helper.line(), "ready");
    XTestClient pointer;
    pointer.chord({}, XK_Escape);
    EXPECT_EQ(helper.line(), "cancelled");
}

TEST_F(X11Tools, TheColourSamplerTakesThePixelUnderThePointer)
{
    for (const auto& [at, colour] : { std::pair { QPoint(200, 200), QByteArray("FF0000") },
             std::pair { QPoint(500, 400), QByteArray("0000FF") } }) {
        HelperChild helper("color", x11.display(), env.home());
        ASSERT_EQ(helper.line(), "ready");
        XTestClient pointer;
        pointer.move(at.x(), at.y());
        pointer.button(true);
        pointer.button(false);
        EXPECT_EQ(helper.line(), "color " + colour);
    }
}

TEST_F(X11Tools, TextRecognitionOfASelectedArea)
{
    HelperChild helper("ocr", x11.display(), env.home());
    ASSERT_EQ(helper.line(), "ready");
    XTestClient pointer;
    pointer.drag({ 30, 100 }, { 700, 270 });
    // The recognition takes seconds of processor time in German and English, and on
    // a busy machine more of the clock's; the test run's limit is 600 s.
    const auto answer = helper.line(560);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->startsWith("text ")) << answer->toStdString();
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(answer->mid(5))),
        QStringLiteral("Guten Morgen aus Berlin\nHeute ist ein schöner Tag"));
}

} // namespace
