#pragma once

#include "slack/SlackModels.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkRequest;
class SlackTransfer;

// The error of the Web API: its code (or one of the client's own, such as
// "ratelimited" or "HTTP 503") and the scope it reported missing.
struct SlackFailure {
    QString code;
    QString needed;

    // One of the codes of an expired or withdrawn token: polling stops and asks
    // for a new one.
    bool invalid() const;
    // The German text shown for it.
    QString description() const;
};

// What a Slack operation failed with: a Web API failure, a finished German
// sentence of the client's own (also for transport problems), or cancellation.
class SlackError {
public:
    SlackError() = default;
    // Implicit: a Web API failure is an error.
    SlackError(SlackFailure failure)
        : kind_(Kind::Slack)
        , failure_(std::move(failure))
    {
    }
    static SlackError general(QString text);
    static SlackError cancelled();

    bool isCancelled() const { return kind_ == Kind::Cancelled; }
    // The Web API failure, if it is one.
    const SlackFailure* failure() const { return kind_ == Kind::Slack ? &failure_ : nullptr; }
    // The failure's code is one of these.
    bool hasCode(std::initializer_list<const char*> codes) const;
    QString description() const;

private:
    enum class Kind { General, Slack, Cancelled };
    Kind kind_ = Kind::General;
    SlackFailure failure_;
    QString text_;
};

// A value, or the error that took its place.
template <class T> struct SlackResult {
    std::optional<T> value;
    SlackError error;

    explicit operator bool() const { return value.has_value(); }
};
using SlackAnswer = SlackResult<SlackResponse>;

// A chain of asynchronous steps that can be cancelled as a whole: cancelling it
// stops what it waits for (a transfer, a timer) and every later step sees it.
class SlackTask {
public:
    bool cancelled() const { return cancelled_; }
    void cancel();
    // What stops the step now in progress; replaced by the next step.
    void hold(std::function<void()> stop);
    void release() { stop_ = {}; }

private:
    bool cancelled_ = false;
    std::function<void()> stop_;
};
using SlackTaskRef = std::shared_ptr<SlackTask>;

// The gateway to the Slack Web API for one user token: one method per call, the
// status rules, the back-off after HTTP 429 per method, the scopes the token was
// granted, and the images of files and portraits. Main thread. Its transfers keep
// nothing: no cookies, no cache, no stored credentials, no redirects followed; at
// most four at a time per host; 18 s without data or 35 s in all end one.
class SlackAPI : public QObject {
    Q_OBJECT
public:
    using Parameters = QMap<QString, QString>;
    using Done = std::function<void(SlackAnswer)>;

    // The Web API's conversation types with the scope prefixes that guard them.
    static const QList<std::pair<QString, QString>>& types();
    // The user-token scopes the program asks for, in order.
    static const QStringList& rights();

    // The Web API base built into the program.
    static QUrl defaultBase();
    // The base in use: the setting when it names another https Web API (a path
    // that ends in "/api/"), else the built-in one.
    static QUrl base();

    // The largest answer read (8 MiB); a longer one is cut off as unreadable.
    static constexpr qint64 answerLimit = 8 * 1024 * 1024;
    // Per kind of picture: bytes read at most, and the longer side it is shrunk to.
    static constexpr qint64 fileBytes = 3 * 1024 * 1024;
    static constexpr int filePixels = 720;
    static constexpr qint64 portraitBytes = 256 * 1024;
    static constexpr int portraitPixels = 80;

    explicit SlackAPI(QString key, QObject* parent = nullptr);
    ~SlackAPI() override;

    // Sends one Web API method: a GET with the non-empty parameters as query, or
    // for "chat.postMessage" a POST with all of them as a JSON body. `done` gets
    // the envelope of a successful answer or the error, always later on the main
    // thread, also when `task` is cancelled (the transfer stops then).
    void call(const QString& method, const Parameters& parameters, const SlackTaskRef& task, Done done);
    // The method is not in a back-off after HTTP 429.
    bool ready(const QString& method) const;

    // The link of a picture when it may be loaded: https, no user or password,
    // no explicit port, and a host on the allow-list of its kind.
    static std::optional<QUrl> mediaURL(const QString& raw, bool privateFile);
    // Loads, shrinks and caches a picture; `done` gets it, or a null image when
    // it is refused or fails, later on the main thread and only while `context`
    // exists. A private file's request alone carries the token.
    void image(const QString& raw, bool privateFile, QObject* context, std::function<void(QImage)> done);
    // The cached picture of a portrait link, never loading.
    QImage cachedPortrait(const std::optional<QString>& raw) const;

    // Stops every transfer in flight (they end with the cancellation error) and
    // refuses new ones.
    void invalidate();
    void clearImages();

    // The token, fixed at creation.
    const QString key;
    // Per method, the moment (on the app clock) before which it is not called again.
    QHash<QString, double> delays;
    // The scopes granted to the token, as "auth.test" last reported them.
    QSet<QString> scopes;

    // Tests only: sends every transfer of every client to this loopback origin
    // (http://127.0.0.1:port) instead, with the host it was meant for as the
    // first path segment. An origin that is not on the loopback is refused.
    static bool routeToLoopback(std::optional<QUrl> origin);

private:
    friend class SlackTransfer;
    // Starts the transfer now when fewer than four run to its host, else when one ends.
    void whenFree(SlackTransfer* transfer);
    // A waiting transfer that stopped before it started.
    void forget(SlackTransfer* transfer);
    void transferEnded(const QString& host);
    QUrl transportURL(const QUrl& url) const;

    // An LRU cache bounded by count and by decoded bytes.
    struct Images {
        struct Entry {
            QImage image;
            qint64 cost = 0;
            quint64 used = 0;
        };
        QHash<QString, Entry> entries;
        qint64 total = 0;
        quint64 clock = 0;
        std::optional<QImage> find(const QString& raw);
        void insert(const QString& raw, const QImage& image);
        void clear();
    };

    QNetworkAccessManager* network_;
    bool invalid_ = false;
    QHash<QString, int> running_;
    std::deque<QPointer<SlackTransfer>> waiting_;
    QList<QPointer<SlackTransfer>> transfers_;
    mutable Images images_;
};

// The client of a new token, as the inbox makes it by default.
std::shared_ptr<SlackAPI> makeSlackAPI(const QString& key);
