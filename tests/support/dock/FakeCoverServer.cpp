/*
 * Creates a throwaway certificate authority with the openssl program, signs one certificate per
 * host and then serves canned answers through a local proxy. The constructor stops at the first
 * step that fails and leaves the reason in `problem_`, so ready() has to be checked before the
 * proxy is used. Each connection passes through one readyRead handler twice: first for the plain
 * CONNECT, which picks the certificate, then for the request inside TLS, which is recorded and
 * answered from `answers_`.
 */
#include "support/dock/FakeCoverServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>

namespace {

// Runs openssl inside `folder`, so the arguments can use bare file names. `problem` is written
// only on failure, with the command and its error output; a run of over 60 seconds counts as a
// failure.
bool openssl(const QString& folder, const QStringList& arguments, QString& problem)
{
    QProcess run;
    run.setWorkingDirectory(folder);
    run.start(QStringLiteral("openssl"), arguments);
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        problem = QStringLiteral("openssl %1: %2")
                      .arg(arguments.join(u' '), QString::fromLocal8Bit(run.readAllStandardError()));
        return false;
    }
    return true;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

FakeCoverServer::FakeCoverServer(const QString& folder, const QStringList& hosts)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    if (!openssl(folder,
            { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out", "root.pem", "-days", "2",
                "-subj", "/CN=Delvane Test Root", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign" },
            problem_))
        return;
    root_ = QSslCertificate(readAll(dir.filePath("root.pem")));
    for (const QString& host : hosts) {
        const QString key = host + ".key";
        const QString request = host + ".csr";
        const QString pem = host + ".pem";
        const QString extensions = host + ".ext";
        QFile ext(dir.filePath(extensions));
        ext.open(QIODevice::WriteOnly);
        // TLS clients compare the host name with subjectAltName, so the name in the subject alone
        // would not do.
        ext.write("subjectAltName=DNS:" + host.toUtf8() + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        // Two steps: a new key with a signing request, then the root's signature over that
        // request. The second needs the files of the first.
        if (!openssl(folder,
                { "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request, "-subj", "/CN=" + host },
                problem_)
            || !openssl(folder,
                { "x509", "-req", "-in", request, "-CA", "root.pem", "-CAkey", "root.key", "-CAcreateserial", "-out",
                    pem, "-days", "2", "-extfile", extensions },
                problem_))
            return;
        hosts_.insert(
            host, { QSslCertificate(readAll(dir.filePath(pem))), QSslKey(readAll(dir.filePath(key)), QSsl::Rsa) });
    }
    // Port 0 lets the system choose a free one, so servers of parallel tests do not collide;
    // proxy() passes on the chosen port.
    if (!listen(QHostAddress::LocalHost, 0))
        problem_ = errorString();
}

QNetworkProxy FakeCoverServer::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), serverPort());
}

void FakeCoverServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // First the proxy's CONNECT in the clear, then one request inside the tunnel.
    auto buffer = std::make_shared<QByteArray>();
    // Shared with the handler, because the host named in CONNECT is needed again when the request
    // arrives in a later call.
    auto host = std::make_shared<QString>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer, host] {
        *buffer += socket->readAll();
        // A request head may arrive in pieces; until its closing blank line is there, the bytes
        // stay in the buffer.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer->left(end);
        buffer->remove(0, end + 4);
        // "CONNECT a.example:443 HTTP/1.1" gives the target "a.example:443" and from it the host
        // "a.example".
        const QList<QByteArray> words = head.split('\n').value(0).trimmed().split(' ');
        if (!socket->isEncrypted()) {
            const QString target = QString::fromUtf8(words.value(1));
            *host = target.section(u':', 0, 0);
            // Hosts that were not given to the constructor have no certificate and are refused.
            if (words.value(0) != "CONNECT" || !hosts_.contains(*host)) {
                socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            // The 200 must leave unencrypted before the handshake begins, since the client starts
            // TLS only after reading it.
            socket->flush();
            socket->setLocalCertificate(hosts_.value(*host).first);
            socket->setPrivateKey(hosts_.value(*host).second);
            socket->startServerEncryption();
            return;
        }
        const QString asked = *host + QString::fromUtf8(words.value(1));
        // Recorded before the lookup, so requests that end in a 404 or in silence are listed too.
        requests_.append(asked);
        const auto found = answers_.constFind(asked);
        const Answer answer = found == answers_.constEnd() ? Answer { 404, "nichts" } : *found;
        // The connection stays open without a reply, until the client gives up.
        if (answer.silent)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
        reply += "Content-Type: image/png\r\n";
        // With a body of 10 bytes, -1 announces 10, 5000 announces 5000 although only 10 follow,
        // and -2 leaves the header out.
        if (answer.claimedLength != -2)
            reply += "Content-Length: "
                + QByteArray::number(answer.claimedLength >= 0 ? answer.claimedLength : answer.body.size()) + "\r\n";
        if (!answer.location.isEmpty())
            reply += "Location: " + answer.location + "\r\n";
        reply += "Connection: close\r\n\r\n";
        socket->write(reply);
        socket->write(answer.body);
        // Closes only after the pending bytes are written, so the reply is not cut.
        socket->disconnectFromHost();
    });
}
