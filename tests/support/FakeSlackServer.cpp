#include "support/FakeSlackServer.h"

#include "slack/SlackAPI.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

QString FakeSlackRequest::method() const
{
    return path.section(QLatin1Char('/'), -1);
}

bool FakeSlackRequest::has(const QString& name) const
{
    for (const auto& [key, value] : query)
        if (key == name)
            return true;
    return false;
}

QString FakeSlackRequest::item(const QString& name) const
{
    for (const auto& [key, value] : query)
        if (key == name)
            return value;
    return QString();
}

QJsonObject FakeSlackRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeSlackReply FakeSlackReply::json(const QJsonObject& object, int status)
{
    return raw(QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json; charset=utf-8", status);
}

FakeSlackReply FakeSlackReply::raw(QByteArray body, QByteArray type, int status)
{
    FakeSlackReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.append({ "Content-Type", std::move(type) });
    return reply;
}

FakeSlackReply FakeSlackReply::ok(QJsonObject fields)
{
    fields.insert(QStringLiteral("ok"), true);
    return json(fields);
}

FakeSlackReply& FakeSlackReply::header(QByteArray name, QByteArray value)
{
    headers.append({ std::move(name), std::move(value) });
    return *this;
}

FakeSlackReply& FakeSlackReply::held()
{
    hold = true;
    return *this;
}

FakeSlackServer::FakeSlackServer()
    : server_(new QTcpServer(this))
{
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            Connection& connection = connections_[socket];
            connection.socket = socket;
            connection.number = ++numbered_;
            peak_ = std::max(peak_, ++open_);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                if (auto it = connections_.find(socket); it != connections_.end())
                    readFrom(*it);
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                if (connections_.remove(socket) > 0)
                    --open_;
                socket->deleteLater();
            });
        }
    });
    SlackAPI::routeToLoopback(origin());
}

FakeSlackServer::~FakeSlackServer()
{
    SlackAPI::routeToLoopback(std::nullopt);
}

QUrl FakeSlackServer::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort()));
}

void FakeSlackServer::script(const QString& key, QList<FakeSlackReply> replies)
{
    std::deque<FakeSlackReply>& queue = scripts_[key];
    queue.clear();
    for (FakeSlackReply& reply : replies)
        queue.push_back(std::move(reply));
}

QList<FakeSlackRequest> FakeSlackServer::of(const QString& method) const
{
    QList<FakeSlackRequest> list;
    for (const FakeSlackRequest& request : requests_)
        if (request.method() == method || request.path == method)
            list.append(request);
    return list;
}

void FakeSlackServer::readFrom(Connection& connection)
{
    connection.buffer += connection.socket->readAll();
    // One request at a time per connection, as HTTP/1.1 without pipelining.
    while (!connection.busy) {
        const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
        FakeSlackRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.verb = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (connection.buffer.size() < end + 4 + length)
            return;
        request.body = connection.buffer.mid(end + 4, length);
        connection.buffer.remove(0, end + 4 + length);
        const qsizetype question = request.target.indexOf('?');
        request.path = QUrl::fromPercentEncoding(request.target.left(question < 0 ? request.target.size() : question));
        if (question >= 0) {
            for (const QByteArray& pair : request.target.mid(question + 1).split('&')) {
                const qsizetype equals = pair.indexOf('=');
                request.query.append({ QUrl::fromPercentEncoding(pair.left(equals < 0 ? pair.size() : equals)),
                    equals < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(equals + 1)) });
            }
        }
        request.connection = connection.number;
        requests_.append(request);
        peakInFlight_ = std::max(peakInFlight_, ++inFlight_);
        answer(connection, request);
    }
}

void FakeSlackServer::answer(Connection& connection, const FakeSlackRequest& request)
{
    std::optional<FakeSlackReply> reply;
    if (respond)
        reply = respond(request);
    if (!reply) {
        for (const QString& key : { request.path, request.method() }) {
            auto it = scripts_.find(key);
            if (it == scripts_.end() || it->empty())
                continue;
            reply = it->front();
            if (it->size() > 1)
                it->pop_front();
            break;
        }
    }
    if (!reply) {
        reply = FakeSlackReply::json(QJsonObject { { QStringLiteral("ok"), false },
                                         { QStringLiteral("error"), QStringLiteral("unknown_method") } },
            404);
    }
    if (reply->hold) {
        connection.busy = true;
        held_.push_back({ connection.socket, *reply });
        return;
    }
    send(connection.socket, *reply);
}

void FakeSlackServer::release()
{
    if (held_.empty())
        return;
    auto [socket, reply] = held_.front();
    held_.pop_front();
    if (!socket)
        return;
    send(socket, reply);
    if (auto it = connections_.find(socket); it != connections_.end()) {
        it->busy = false;
        readFrom(*it);
    }
}

void FakeSlackServer::releaseAll()
{
    while (!held_.empty())
        release();
}

void FakeSlackServer::send(QTcpSocket* socket, const FakeSlackReply& reply)
{
    --inFlight_;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    socket->write(head);
    if (!reply.chunked) {
        socket->write(reply.body);
        return;
    }
    constexpr qsizetype piece = 16 * 1024;
    for (qsizetype at = 0; at < reply.body.size(); at += piece) {
        const QByteArray chunk = reply.body.mid(at, piece);
        socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    }
    socket->write("0\r\n\r\n");
}
