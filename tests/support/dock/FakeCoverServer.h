#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>

// The image servers as a test meets them: an HTTP proxy on 127.0.0.1 that
// accepts "CONNECT host:443" for every host and answers inside the tunnel
// itself, over TLS with a certificate for that host signed by a root of the
// test's own (made with the openssl program in `folder`). Nothing leaves the
// loopback interface; the client checks the host name and the chain as it would
// for the real servers, once it trusts root().
class FakeCoverServer : public QTcpServer {
public:
    struct Answer {
        Answer(int status = 200, QByteArray body = {}, QByteArray location = {}, bool silent = false,
            qint64 claimedLength = -1)
            : status(status)
            , body(std::move(body))
            , location(std::move(location))
            , silent(silent)
            , claimedLength(claimedLength)
        {
        }
        int status = 200;
        QByteArray body;
        QByteArray location; // for a redirect
        bool silent = false; // never answers
        qint64 claimedLength = -1; // a Content-Length of its own; -1: the body's; -2: none (the close ends it)
    };

    // Makes the root and the host certificates; problem() says why when it fails.
    FakeCoverServer(const QString& folder, const QStringList& hosts);
    bool ready() const { return problem_.isEmpty(); }
    const QString& problem() const { return problem_; }

    QSslCertificate root() const { return root_; }
    QNetworkProxy proxy() const;
    // What a request for "host/path" gets; unknown ones get a 404.
    void answer(const QString& hostAndPath, Answer answer) { answers_.insert(hostAndPath, std::move(answer)); }
    // Every request as "host/path", in order.
    const QStringList& requests() const { return requests_; }

protected:
    void incomingConnection(qintptr socket) override;

private:
    QString problem_;
    QSslCertificate root_;
    QHash<QString, std::pair<QSslCertificate, QSslKey>> hosts_;
    QHash<QString, Answer> answers_;
    QStringList requests_;
};
