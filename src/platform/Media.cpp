#include "platform/Media.h"

#include "platform/Backends.h"
#include "platform/real/MprisMedia.h"
#include "platform/sim/SimMedia.h"

#include <QStringDecoder>

namespace {
using MediaBackends = Backends<Media, SimMedia, makeBackend<MprisMedia>>;

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

Media& media()
{
    return MediaBackends::get();
}

SimMedia& simMedia()
{
    return MediaBackends::sim();
}

void installMedia(std::unique_ptr<Media> backend)
{
    MediaBackends::install(std::move(backend));
}

bool webArtworkAllowed(const QUrl& url)
{
    static const QStringList hosts { QStringLiteral("scdn.co"), QStringLiteral("spotifycdn.com") };
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return false;
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    for (const QString& suffix : hosts)
        if (host == suffix || host.endsWith(u'.' + suffix))
            return true;
    return false;
}

std::optional<QByteArray> rawDataLiteral(const QByteArray& output)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(output);
    if (decode.hasError())
        return std::nullopt;
    static const QString open = QStringLiteral("«data ");
    const qsizetype start = text.indexOf(open);
    const qsizetype end = text.lastIndexOf(QChar(u'»'));
    if (start < 0 || end < 0)
        return std::nullopt;
    const qsizetype from = start + open.size();
    if (end - from < 5)
        return std::nullopt;
    const QStringView digits = QStringView(text).mid(from + 4, end - from - 4);
    QByteArray bytes;
    bytes.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int high = hexDigit(digits[i]);
        if (high < 0)
            return std::nullopt;
        if (i + 1 >= digits.size())
            break; // a single digit left over
        const int low = hexDigit(digits[i + 1]);
        if (low < 0)
            return std::nullopt;
        bytes.append(char(high << 4 | low));
    }
    return bytes;
}
