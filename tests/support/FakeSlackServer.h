#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

// One request as the fake Slack server received it.
struct FakeSlackRequest {
    QByteArray verb;
    // The raw request target: path and query, as encoded on the wire.
    QByteArray target;
    // The decoded path ("/slack.com/api/auth.test": the host the client meant, then its path).
    QString path;
    // The query's decoded items, in order.
    QList<std::pair<QString, QString>> query;
    // Header names in lower case.
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
    // The connection it came on (numbered from 1).
    int connection = 0;

    // The last path segment: the Web API method.
    QString method() const;
    bool has(const QString& item) const;
    QString item(const QString& name) const;
    // The body as a JSON object (POST).
    QJsonObject json() const;
};

// One scripted answer.
struct FakeSlackReply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Sent in chunks, without a Content-Length.
    bool chunked = false;
    // Held back until FakeSlackServer::release.
    bool hold = false;

    // A JSON body (Content-Type application/json).
    static FakeSlackReply json(const QJsonObject& object, int status = 200);
    static FakeSlackReply raw(QByteArray body, QByteArray type, int status = 200);
    // {"ok": true} with the given fields added.
    static FakeSlackReply ok(QJsonObject fields = {});
    FakeSlackReply& header(QByteArray name, QByteArray value);
    FakeSlackReply& held();
};

// A scripted HTTP/1.1 server on 127.0.0.1 that stands for Slack's Web API and
// its file hosts in tests: it records every request and answers each from the
// script of its method (or its full path), in order; the last answer of a
// script repeats. Unscripted methods get {"ok": false, "error": "unknown_method"}.
// Main thread; the client reaches it through SlackAPI::routeToLoopback, which the
// constructor sets and the destructor takes back.
class FakeSlackServer : public QObject {
    Q_OBJECT
public:
    FakeSlackServer();
    ~FakeSlackServer() override;

    QUrl origin() const;

    // The answers to a method ("auth.test") or a path ("/files.slack.com/x.png"),
    // in order, the last one repeating; replaces what was scripted before.
    void script(const QString& key, QList<FakeSlackReply> replies);
    // Answers every request instead of the scripts while it returns a reply.
    std::function<std::optional<FakeSlackReply>(const FakeSlackRequest&)> respond;

    const QList<FakeSlackRequest>& requests() const { return requests_; }
    // The requests of one method, in order.
    QList<FakeSlackRequest> of(const QString& method) const;
    int count(const QString& method) const { return int(of(method).size()); }
    void clearRequests() { requests_.clear(); }

    // Answers waiting because they were held.
    int held() const { return int(held_.size()); }
    // Sends the oldest held answer (or all of them).
    void release();
    void releaseAll();

    // Connections open now, and the most that were open at once.
    int openConnections() const { return open_; }
    int peakConnections() const { return peak_; }
    // Requests received and not yet answered, and the most at once.
    int peakInFlight() const { return peakInFlight_; }

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        int number = 0;
        bool busy = false;
    };
    void readFrom(Connection& connection);
    void answer(Connection& connection, const FakeSlackRequest& request);
    void send(QTcpSocket* socket, const FakeSlackReply& reply);

    QTcpServer* server_;
    QHash<QString, std::deque<FakeSlackReply>> scripts_;
    QList<FakeSlackRequest> requests_;
    QHash<QTcpSocket*, Connection> connections_;
    std::deque<std::pair<QPointer<QTcpSocket>, FakeSlackReply>> held_;
    int numbered_ = 0;
    int open_ = 0;
    int peak_ = 0;
    int inFlight_ = 0;
    int peakInFlight_ = 0;
};
