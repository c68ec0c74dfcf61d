#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QUrl>

#include <optional>

// How a cover picture is read from the web. The program uses the defaults: the
// system's trusted certificates and a direct connection. Tests add their own
// root certificate and a proxy of theirs on the loopback interface, so that the
// host names, the https rule and the certificate check stay those of real use.
struct WebRoute {
    QList<QSslCertificate> roots; // trusted in addition to the system's
    std::optional<QNetworkProxy> proxy;
    int milliseconds = 10000; // the whole read, redirects included
};

// The bytes of the cover at `url`: only an address webArtworkAllowed() accepts,
// every redirect target too, over a verified https connection. None for every
// failure: another address, an answer other than 200, a read that reaches
// Media::artworkLimit (stopped there), or one that takes longer than the route
// allows. Blocks; runs a local event loop, so it may be called from any thread.
std::optional<QByteArray> fetchWebArtwork(const QUrl& url, const WebRoute& route = {});
