#include "platform/real/WebArtwork.h"

#include "platform/Media.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

std::optional<QByteArray> fetchWebArtwork(const QUrl& url, const WebRoute& route)
{
    if (!webArtworkAllowed(url))
        return std::nullopt;
    QEventLoop loop;
    QNetworkAccessManager manager;
    manager.setProxy(route.proxy.value_or(QNetworkProxy(QNetworkProxy::NoProxy)));
    manager.setStrictTransportSecurityEnabled(false);
    manager.setCookieJar(nullptr);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(route.milliseconds);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!route.roots.isEmpty())
        tls.addCaCertificates(route.roots);
    request.setSslConfiguration(tls);

    QNetworkReply* reply = manager.get(request);
    QByteArray bytes;
    bool refused = false;
    const auto refuse = [&] {
        refused = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& next) {
        // The image servers may send the request on, but only to one of them.
        if (webArtworkAllowed(next))
            Q_EMIT reply->redirectAllowed();
        else
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length >= Media::artworkLimit)
            refuse();
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [&] {
        if (refused)
            return;
        bytes += reply->read(Media::artworkLimit - bytes.size());
        if (bytes.size() >= Media::artworkLimit)
            refuse();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, refuse);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(route.milliseconds);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    limit.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !refused && reply->error() == QNetworkReply::NoError && status == 200;
    if (ok && !reply->atEnd())
        bytes += reply->read(Media::artworkLimit - bytes.size());
    delete reply;
    if (!ok || bytes.size() >= Media::artworkLimit || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}
