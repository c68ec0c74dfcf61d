// A cover read from the image servers' https addresses, against a server of ours
// on 127.0.0.1 reached through its proxy, with a root certificate the test makes
// and trusts: only allowed hosts (redirects too), only https, a verified chain,
// at most 12 MB, within the time limit.
#include "platform/real/WebArtwork.h"
#include "platform/Media.h"

#include "support/TestEnv.h"
#include "support/dock/FakeCoverServer.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Encodes a small picture in memory. The server sends exactly these bytes, and the test compares
// them byte for byte with what was fetched, so the fetch must hand the body on without encoding it
// again.
QByteArray png()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(WebArtworkTest, OnlyAllowedHttpsAddressesAreReadWithinTheLimits)
{
    TestEnv env;
    FakeCoverServer server(env.path("certificates"), { "i.scdn.co", "mosaic.scdn.co", "evil.example" });
    ASSERT_TRUE(server.ready()) << server.problem().toStdString();
    const QByteArray picture = png();
    // A body of exactly Media::artworkLimit bytes is expected to be refused, so the limit itself
    // already counts as too large.
    const QByteArray huge(Media::artworkLimit, 'x');
    server.answer("i.scdn.co/image/ok", { 200, picture });
    server.answer("i.scdn.co/image/big", { 200, huge });
    server.answer("i.scdn.co/image/stream", { 200, huge, {}, false, -2 });
    // The body is the same small picture that passes under "ok". Only the last field differs, so
    // it alone must make the fetch fail.
    server.answer("i.scdn.co/image/claims", { 200, picture, {}, false, Media::artworkLimit });
    server.answer("i.scdn.co/image/hop", { 302, {}, "https://mosaic.scdn.co/image/ok2" });
    server.answer("mosaic.scdn.co/image/ok2", { 200, picture });
    // The server holds a certificate for evil.example and has a picture ready at /x. A client that
    // followed this redirect would therefore succeed and leave a second request in the log.
    server.answer("i.scdn.co/image/away", { 302, {}, "https://evil.example/x" });
    server.answer("i.scdn.co/image/plain", { 302, {}, "http://mosaic.scdn.co/image/ok2" });
    server.answer("evil.example/x", { 200, picture });
    server.answer("i.scdn.co/image/slow", { 200, {}, {}, true });
    WebRoute route { { server.root() }, server.proxy(), 2000 };

    struct Case {
        const char* url;
        bool read;
        QStringList requests;
    };
    // `requests` lists what may reach the server. A refused start address leaves nothing, a
    // refused redirect only its first hop. The last address merely begins with an allowed host
    // name, so comparing prefixes would let it through.
    const Case cases[] = {
        { "https://i.scdn.co/image/ok", true, { "i.scdn.co/image/ok" } },
        { "https://i.scdn.co/image/hop", true, { "i.scdn.co/image/hop", "mosaic.scdn.co/image/ok2" } },
        { "https://i.scdn.co/image/away", false, { "i.scdn.co/image/away" } },
        { "https://i.scdn.co/image/plain", false, { "i.scdn.co/image/plain" } },
        { "https://i.scdn.co/image/missing", false, { "i.scdn.co/image/missing" } },
        { "https://i.scdn.co/image/big", false, { "i.scdn.co/image/big" } },
        { "https://i.scdn.co/image/stream", false, { "i.scdn.co/image/stream" } },
        { "https://i.scdn.co/image/claims", false, { "i.scdn.co/image/claims" } },
        { "https://i.scdn.co/image/slow", false, { "i.scdn.co/image/slow" } },
        { "http://i.scdn.co/image/ok", false, {} },
        { "https://evil.example/x", false, {} },
        { "https://i.scdn.co.evil.example/x", false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The server's log grows over all cases; the count taken here cuts off the requests of
        // earlier ones.
        const qsizetype before = server.requests().size();
        const std::optional<QByteArray> bytes = fetchWebArtwork(QUrl(QString::fromUtf8(c.url)), route);
        EXPECT_EQ(bytes.has_value(), c.read);
        // EXPECT_EQ does not end the test, so an empty result must be kept from being dereferenced
        // here.
        if (c.read && bytes) {
            EXPECT_EQ(*bytes, picture);
        }
        EXPECT_EQ(server.requests().mid(before), c.requests);
    }

    // Without the test's root the same server is not trusted: the check stays.
    const qsizetype before = server.requests().size();
    EXPECT_FALSE(fetchWebArtwork(QUrl("https://i.scdn.co/image/ok"), WebRoute { {}, server.proxy(), 2000 }));
    EXPECT_EQ(server.requests().size(), before) << "no request goes out over an unverified connection";
}

} // namespace
