// Pictures of files and portraits: which links may be loaded, the byte limits
// while streaming, the shrinking, the refusal of huge pictures and the cache.
#include "SlackFixture.h"

#include <QBuffer>
#include <QImage>

namespace {

QByteArray encoded(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encoded(image);
}

// A picture padded with zero bytes behind its end to exactly `size` bytes.
QByteArray padded(int size)
{
    QByteArray bytes = png(100, 100);
    bytes += QByteArray(size - bytes.size(), '\0');
    return bytes;
}

FakeSlackReply picture(QByteArray bytes, bool chunked = false)
{
    FakeSlackReply reply = FakeSlackReply::raw(std::move(bytes), "image/png");
    reply.chunked = chunked;
    return reply;
}

class Images : public SlackTest {
protected:
    QImage load(const QString& raw, bool privateFile)
    {
        std::optional<QImage> image;
        api().image(raw, privateFile, nullptr, [&](QImage loaded) { image = std::move(loaded); });
        EXPECT_TRUE(waitUntil([&] { return image.has_value(); }));
        return image.value_or(QImage());
    }
    SlackAPI& api()
    {
        if (!box().api)
            client();
        return *box().api;
    }
};

TEST(MediaLinks, AllowListsAndRefusals)
{
    struct Case {
        const char* link;
        bool privateFile;
        bool allowed;
    };
    const Case cases[] = {
        { "https://files.slack.com/files-pri/T1-F1/report.png", true, true },
        { "https://avatars.slack-edge.com/2024-01-01/1_72.png", false, true },
        { "https://a.slack-edge.com/80588/img/avatars/ava_0001-72.png", false, true },
        { "https://secure.gravatar.com/avatar/abc.jpg?s=72", false, true },
        { "http://avatars.slack-edge.com/1_72.png", false, false },
        { "https://user@avatars.slack-edge.com/1_72.png", false, false },
        { "https://user:pw@avatars.slack-edge.com/1_72.png", false, false },
        { "https://avatars.slack-edge.com:443/1_72.png", false, false },
        { "https://avatars.slack-edge.com/x", true, false },
        { "https://files.slack.com/x", false, false },
        { "https://files.slack.com.evil.example/x", true, false },
        { "https://evilfiles.slack.com/x", true, false },
        { "https://a.files.slack.com/x", true, false },
        { "https://files.slack.com@evil.example/x", true, false },
        { "https://FILES.slack.com/x", true, false },
        { "https://files.slack.com./x", true, false },
        { "https://files.slack.com:8080/x", true, false },
        { "HTTPS://files.slack.com/x", true, false },
        { "files.slack.com/x", true, false },
        { "", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(SlackAPI::mediaURL(QString::fromLatin1(c.link), c.privateFile).has_value(), c.allowed);
    }
}

TEST_F(Images, PortraitsUpTo256KiBWhileStreaming)
{
    const QString link = QStringLiteral("https://avatars.slack-edge.com/u/1_72.png");
    for (const bool chunked : { false, true }) {
        SCOPED_TRACE(chunked ? "length not announced" : "length announced");
        api().clearImages();
        server.script("/avatars.slack-edge.com/u/1_72.png", { picture(padded(262144), chunked) });
        EXPECT_FALSE(load(link, false).isNull());
        api().clearImages();
        server.script("/avatars.slack-edge.com/u/1_72.png", { picture(padded(262145), chunked) });
        EXPECT_TRUE(load(link, false).isNull());
    }
    for (const FakeSlackRequest& request : server.requests())
        EXPECT_FALSE(request.headers.contains("authorization")) << "a portrait request carries no token";
}

TEST_F(Images, PrivateFilesCarryTheTokenAndAreShrunk)
{
    server.script("/files.slack.com/files-pri/T1-F1/wide.png", { picture(png(1000, 500)) });
    const QImage file = load(QStringLiteral("https://files.slack.com/files-pri/T1-F1/wide.png"), true);
    EXPECT_EQ(file.size(), QSize(720, 360));
    EXPECT_EQ(server.requests().last().headers.value("authorization"), "Bearer xoxp-secret-token");

    server.script("/avatars.slack-edge.com/big.png", { picture(png(200, 100)) });
    EXPECT_EQ(load(QStringLiteral("https://avatars.slack-edge.com/big.png"), false).size(), QSize(80, 40));
    server.script("/avatars.slack-edge.com/small.png", { picture(png(24, 24)) });
    EXPECT_EQ(load(QStringLiteral("https://avatars.slack-edge.com/small.png"), false).size(), QSize(24, 24))
        << "never enlarged";
}

TEST_F(Images, WhatIsNotAPictureYieldsNothing)
{
    struct Case {
        const char* name;
        FakeSlackReply reply;
    };
    FakeSlackReply untyped;
    untyped.body = png(10, 10);
    const Case cases[] = {
        { "HTML", FakeSlackReply::raw("<html>login</html>", "text/html") },
        { "no media type", untyped },
        { "a redirect", FakeSlackReply::raw("", "image/png", 302).header("Location", "https://files.slack.com/y.png") },
        { "not found", FakeSlackReply::raw(png(10, 10), "image/png", 404) },
        { "broken bytes", FakeSlackReply::raw("GIF89a-not-really", "image/gif") },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/files.slack.com/case%1.png").arg(++index);
        server.script(path, { c.reply });
        EXPECT_TRUE(load(QStringLiteral("https://files.slack.com/case%1.png").arg(index), true).isNull());
    }
    EXPECT_EQ(server.requests().size(), index) << "a redirect is not followed";
}

TEST_F(Images, HugePicturesAreRefusedBeforeDecoding)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool decoded;
    };
    QImage area(7100, 7100, QImage::Format_Grayscale8);
    area.fill(128);
    const Case cases[] = {
        { "16384 pixels wide", png(16384, 1), true },
        { "16385 pixels wide", png(16385, 1), false },
        { "16385 pixels high", png(1, 16385), false },
        { "more than 50 megapixels", encoded(area, "JPG"), false },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.bytes.size(), SlackAPI::fileBytes);
        const QString path = QStringLiteral("/files.slack.com/huge%1").arg(++index);
        server.script(path, { picture(c.bytes) });
        EXPECT_EQ(!load(QStringLiteral("https://files.slack.com/huge%1").arg(index), true).isNull(), c.decoded);
    }
}

TEST_F(Images, TheCacheAnswersWithoutARequest)
{
    const QString link = QStringLiteral("https://avatars.slack-edge.com/u/2_72.png");
    EXPECT_TRUE(api().cachedPortrait(link).isNull()) << "never loaded, never loads";
    EXPECT_TRUE(server.requests().isEmpty());

    server.script("/avatars.slack-edge.com/u/2_72.png", { picture(png(72, 72)) });
    const QImage first = load(link, false);
    ASSERT_FALSE(first.isNull());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(load(link, false).size(), first.size());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(api().cachedPortrait(link).size(), first.size());
    EXPECT_TRUE(api().cachedPortrait(std::nullopt).isNull());

    // A refused link is never fetched, cached or not.
    EXPECT_TRUE(load(QStringLiteral("http://avatars.slack-edge.com/u/2_72.png"), false).isNull());
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
