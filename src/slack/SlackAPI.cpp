#include "slack/SlackAPI.h"

#include "base/Clock.h"
#include "base/Queues.h"
#include "slack/SlackPrefs.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHostAddress>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cmath>

namespace {

// Slack's file host, and the hosts of its avatars and static assets and of Gravatar.
const QStringList fileHosts = { QStringLiteral("files.slack.com") };
const QStringList portraitHosts = { QStringLiteral("avatars.slack-edge.com"), QStringLiteral("a.slack-edge.com"),
    QStringLiteral("secure.gravatar.com") };

constexpr int connectionsPerHost = 4;
constexpr double idleSeconds = 18;
constexpr double resourceSeconds = 35;
constexpr int requestMilliseconds = 60000;
// The image cache's bounds: entries and decoded bytes.
constexpr int cachedImages = 140;
constexpr qint64 cachedBytes = 16 * 1024 * 1024;
// A picture larger than this is not decoded at all.
constexpr int largestSide = 16384;
constexpr qint64 largestArea = 50'000'000;

std::optional<QUrl>& loopbackRoute()
{
    static std::optional<QUrl> route;
    return route;
}

// A jar that keeps no cookie and gives none.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QString transportText(QNetworkReply::NetworkError code, bool timedOut)
{
    if (timedOut || code == QNetworkReply::TimeoutError)
        return QStringLiteral("Slack antwortet nicht rechtzeitig. Bitte erneut versuchen.");
    switch (code) {
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Die sichere Verbindung zu Slack ist fehlgeschlagen.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Slack hat die Verbindung unerwartet beendet. Bitte erneut versuchen.");
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("Slack ist nicht erreichbar. Bitte die Internetverbindung prüfen.");
    default:
        if (code >= QNetworkReply::ProxyConnectionRefusedError && code <= QNetworkReply::UnknownProxyError)
            return QStringLiteral("Der Proxy lässt keine Verbindung zu Slack zu.");
        return QStringLiteral("Die Verbindung zu Slack ist fehlgeschlagen (Fehler %1).").arg(int(code));
    }
}

QString unreadable(int status)
{
    return QStringLiteral("Slack hat keine lesbare Antwort geliefert (HTTP %1). Bitte erneut versuchen.").arg(status);
}

// The wait that "Retry-After" asks for: a plain decimal number of seconds kept
// between 1 and 3600; 60 when it is missing or anything else (an HTTP date).
double retryAfter(const std::optional<QByteArray>& header)
{
    if (!header)
        return 60;
    const QByteArray text = header->trimmed();
    qsizetype i = (text.startsWith('-') || text.startsWith('+')) ? 1 : 0;
    int digits = 0;
    int points = 0;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.' && ++points == 1)
            continue;
        else
            return 60;
    }
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (digits == 0 || text.size() > 32 || !ok || !std::isfinite(seconds))
        return 60;
    return std::clamp(seconds, 1.0, 3600.0);
}

// The query of a GET, every value percent-encoded but the unreserved characters
// (a "+" of a base64 cursor travels as %2B), in the order of the keys.
QByteArray queryOf(const SlackAPI::Parameters& parameters)
{
    QByteArray query;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    return query;
}

} // namespace

// One transfer: the request, the body read as it streams within a limit, the
// two time limits, and one outcome. Lives as a child of its client.
class SlackTransfer : public QObject {
public:
    enum class End { Answered, Transport, NotHTTP, Cancelled, TimedOut, TooLarge, Stopped };
    struct Outcome {
        End end = End::Answered;
        QNetworkReply::NetworkError code = QNetworkReply::NoError;
        std::optional<int> status;
        QByteArray body;
        QList<QNetworkReply::RawHeaderPair> headers;

        std::optional<QByteArray> header(const QByteArray& name) const
        {
            std::optional<QByteArray> value;
            for (const auto& [key, text] : headers) {
                if (key.compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                value = value ? *value + ", " + text : text;
            }
            return value;
        }
    };
    // Looks at the headers once they are there: false stops the transfer.
    using Check = std::function<bool(const Outcome&)>;
    using Finished = std::function<void(Outcome)>;

    SlackTransfer(SlackAPI& api, QNetworkRequest request, QByteArray verb, QByteArray body, qint64 limit, Check check,
        Finished finished)
        : QObject(&api)
        , api_(api)
        , request_(std::move(request))
        , verb_(std::move(verb))
        , upload_(std::move(body))
        , limit_(limit)
        , check_(std::move(check))
        , finished_(std::move(finished))
        , host_(request_.url().authority())
    {
        api_.transfers_.append(this);
    }

    const QString& host() const { return host_; }

    // Starts now, or once a connection to the host is free.
    void queue() { api_.whenFree(this); }

    void start()
    {
        if (done_)
            return;
        started_ = true;
        reply_ = verb_ == "POST" ? api_.network_->post(request_, upload_) : api_.network_->get(request_);
        // Qt holds no more than this ahead of what is read.
        reply_->setReadBufferSize(64 * 1024);
        lastActivity_ = appClock().now();
        total_ = appClock().after(resourceSeconds, this, [this] { stop(End::TimedOut); });
        armIdle(idleSeconds);
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { inSignal([this] { headersArrived(); }); });
        connect(reply_, &QNetworkReply::readyRead, this, [this] { inSignal([this] { read(); }); });
        connect(reply_, &QNetworkReply::uploadProgress, this, [this] { lastActivity_ = appClock().now(); });
        connect(reply_, &QNetworkReply::finished, this, [this] { complete(); });
    }

    void cancel() { stop(End::Cancelled); }

private:
    // Work done inside one of the reply's own signals: a stop there waits for the
    // signal to end (Qt does not take an abort in the middle of its own handling).
    template <class Work> void inSignal(Work work)
    {
        const bool outer = !signalling_;
        signalling_ = true;
        work();
        if (outer)
            signalling_ = false;
    }

    void armIdle(double seconds)
    {
        idle_ = appClock().after(seconds, this, [this] {
            const double quiet = appClock().now() - lastActivity_;
            if (quiet >= idleSeconds)
                stop(End::TimedOut);
            else
                armIdle(idleSeconds - quiet);
        });
    }

    // Status and headers, once the server sent them.
    bool noteHeaders()
    {
        if (checked_ || !reply_)
            return checked_;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        checked_ = true;
        outcome_.status = status.toInt();
        outcome_.headers = reply_->rawHeaderPairs();
        return true;
    }

    void headersArrived()
    {
        lastActivity_ = appClock().now();
        if (checked_ || done_ || !noteHeaders())
            return;
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit_)
            return stop(End::TooLarge);
        if (check_ && !check_(outcome_))
            return stop(End::Stopped);
    }

    void read()
    {
        lastActivity_ = appClock().now();
        if (!reply_ || done_)
            return;
        if (!checked_)
            headersArrived();
        if (done_ || reason_)
            return;
        const QByteArray chunk = reply_->readAll();
        if (outcome_.body.size() + chunk.size() > limit_)
            return stop(End::TooLarge);
        outcome_.body += chunk;
    }

    void stop(End why)
    {
        if (done_)
            return;
        if (!reason_)
            reason_ = why;
        if (!started_) {
            api_.forget(this);
            return finish();
        }
        if (signalling_) {
            if (!queued_)
                QMetaObject::invokeMethod(
                    this, [this] { stopNow(); }, Qt::QueuedConnection);
            queued_ = true;
            return;
        }
        stopNow();
    }

    void stopNow()
    {
        if (reply_)
            reply_->abort(); // finished follows at once
        finish();
    }

    void complete()
    {
        if (done_)
            return;
        if (!reason_)
            read();
        finish();
    }

    void finish()
    {
        if (done_)
            return;
        done_ = true;
        idle_.cancel();
        total_.cancel();
        if (reply_) {
            noteHeaders();
            outcome_.code = reply_->error();
            reply_->disconnect(this);
            reply_->deleteLater();
            reply_ = nullptr;
        }
        if (reason_) {
            outcome_.end = *reason_;
        } else if (outcome_.code != QNetworkReply::NoError && outcome_.code < QNetworkReply::ContentAccessDenied) {
            // Below the content errors: the network or a proxy failed, not the server's answer.
            outcome_.end = End::Transport;
        } else if (!outcome_.status) {
            outcome_.end = End::NotHTTP;
        }
        api_.transfers_.removeAll(this);
        if (started_)
            api_.transferEnded(host_);
        Finished finished = std::move(finished_);
        Outcome outcome = std::move(outcome_);
        deleteLater();
        finished(std::move(outcome));
    }

    SlackAPI& api_;
    QNetworkRequest request_;
    QByteArray verb_;
    QByteArray upload_;
    qint64 limit_;
    Check check_;
    Finished finished_;
    QString host_;
    QNetworkReply* reply_ = nullptr;
    bool started_ = false;
    bool checked_ = false;
    bool done_ = false;
    bool signalling_ = false;
    bool queued_ = false;
    std::optional<End> reason_;
    Outcome outcome_;
    double lastActivity_ = 0;
    TimerHandle idle_;
    TimerHandle total_;
};

// ---------------------------------------------------------------------------

bool SlackFailure::invalid() const
{
    static const QStringList expired = { QStringLiteral("invalid_auth"), QStringLiteral("account_inactive"),
        QStringLiteral("token_revoked"), QStringLiteral("token_expired"), QStringLiteral("not_authed") };
    return expired.contains(code);
}

QString SlackFailure::description() const
{
    if (invalid())
        return QStringLiteral("Slack-Verbindung abgelaufen. Bitte den Token erneut speichern.");
    if (code == QLatin1String("missing_scope"))
        return QStringLiteral("Slack-Recht fehlt · ") + needed;
    if (code == QLatin1String("ratelimited"))
        return QStringLiteral("Slack begrenzt gerade Anfragen. Bitte etwas später erneut versuchen.");
    if (code == QLatin1String("not_in_channel") || code == QLatin1String("channel_not_found"))
        return QStringLiteral("Kein Zugriff auf diese Unterhaltung.");
    return QStringLiteral("Slack · ") + code;
}

SlackError SlackError::general(QString text)
{
    SlackError error;
    error.kind_ = Kind::General;
    error.text_ = std::move(text);
    return error;
}

SlackError SlackError::cancelled()
{
    SlackError error;
    error.kind_ = Kind::Cancelled;
    return error;
}

bool SlackError::hasCode(std::initializer_list<const char*> codes) const
{
    if (kind_ != Kind::Slack)
        return false;
    return std::any_of(codes.begin(), codes.end(), [this](const char* code) { return failure_.code == code; });
}

QString SlackError::description() const
{
    switch (kind_) {
    case Kind::Slack:
        return failure_.description();
    case Kind::Cancelled:
        return QStringLiteral("Der Vorgang wurde abgebrochen.");
    case Kind::General:
        break;
    }
    return text_;
}

void SlackTask::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    if (std::function<void()> stop = std::exchange(stop_, {}))
        stop();
}

void SlackTask::hold(std::function<void()> stop)
{
    stop_ = std::move(stop);
}

// ---------------------------------------------------------------------------

const QList<std::pair<QString, QString>>& SlackAPI::types()
{
    static const QList<std::pair<QString, QString>> table = {
        { QStringLiteral("public_channel"), QStringLiteral("channels") },
        { QStringLiteral("private_channel"), QStringLiteral("groups") },
        { QStringLiteral("im"), QStringLiteral("im") },
        { QStringLiteral("mpim"), QStringLiteral("mpim") },
    };
    return table;
}

const QStringList& SlackAPI::rights()
{
    static const QStringList list = [] {
        QStringList wanted;
        for (const auto& [type, prefix] : types())
            wanted << prefix + QStringLiteral(":read") << prefix + QStringLiteral(":history");
        wanted << QStringLiteral("users:read") << QStringLiteral("files:read") << QStringLiteral("chat:write");
        return wanted;
    }();
    return list;
}

QUrl SlackAPI::defaultBase()
{
    return QUrl(QStringLiteral("https://slack.com/api/"));
}

QUrl SlackAPI::base()
{
    const QString setting = SlackPrefs::apiBase.value().trimmed();
    if (setting.isEmpty())
        return defaultBase();
    QUrl url(setting, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return defaultBase();
    if (url.path().endsWith(QLatin1String("/api")))
        url.setPath(url.path() + QLatin1Char('/'));
    if (!url.path().endsWith(QLatin1String("/api/")))
        return defaultBase();
    return url;
}

bool SlackAPI::routeToLoopback(std::optional<QUrl> origin)
{
    if (origin) {
        const bool web = origin->scheme() == QLatin1String("http") || origin->scheme() == QLatin1String("https");
        const QHostAddress address(origin->host());
        const bool loopback = origin->host() == QLatin1String("localhost") || address.isLoopback();
        if (!origin->isValid() || !web || !loopback)
            return false;
    }
    loopbackRoute() = std::move(origin);
    return true;
}

SlackAPI::SlackAPI(QString key, QObject* parent)
    : QObject(parent)
    , key(std::move(key))
    , network_(new QNetworkAccessManager(this))
{
    network_->setCookieJar(new NoCookies(network_));
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network_->setStrictTransportSecurityEnabled(false);
}

SlackAPI::~SlackAPI()
{
    invalidate();
}

QUrl SlackAPI::transportURL(const QUrl& url) const
{
    const std::optional<QUrl>& route = loopbackRoute();
    if (!route)
        return url;
    QUrl routed = *route;
    routed.setPath(QLatin1Char('/') + url.host() + url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    routed.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return routed;
}

void SlackAPI::whenFree(SlackTransfer* transfer)
{
    if (running_.value(transfer->host()) < connectionsPerHost) {
        ++running_[transfer->host()];
        transfer->start();
        return;
    }
    waiting_.push_back(transfer);
}

void SlackAPI::forget(SlackTransfer* transfer)
{
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), transfer), waiting_.end());
}

void SlackAPI::transferEnded(const QString& host)
{
    if (--running_[host] <= 0)
        running_.remove(host);
    if (invalid_)
        return;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (!*it || (*it)->host() != host)
            continue;
        SlackTransfer* next = *it;
        waiting_.erase(it);
        ++running_[host];
        next->start();
        return;
    }
}

bool SlackAPI::ready(const QString& method) const
{
    const auto it = delays.constFind(method);
    return it == delays.cend() || appClock().now() >= it.value();
}

void SlackAPI::call(const QString& method, const Parameters& parameters, const SlackTaskRef& task, Done done)
{
    auto answer = [done](SlackAnswer result) { onMain([done, result = std::move(result)] { done(result); }); };
    if ((task && task->cancelled()) || invalid_)
        return answer({ std::nullopt, SlackError::cancelled() });
    if (!ready(method))
        return answer({ std::nullopt, SlackFailure { QStringLiteral("ratelimited"), QString() } });

    QUrl url = base();
    url.setPath(url.path() + QString::fromLatin1(QUrl::toPercentEncoding(method)));
    const bool post = method == QLatin1String("chat.postMessage");
    QByteArray body;
    if (!post) {
        const QByteArray query = queryOf(parameters);
        if (!query.isEmpty())
            url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    } else {
        QJsonObject object;
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            object.insert(it.key(), it.value());
        body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    QNetworkRequest request(transportURL(url));
    request.setTransferTimeout(requestMilliseconds);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    if (post)
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");

    QPointer<SlackAPI> self(this);
    // A back-off answer is judged on its headers alone: its body is not read.
    auto check = [](const SlackTransfer::Outcome& outcome) { return outcome.status != 429; };
    auto finished = [self, method, task, answer](SlackTransfer::Outcome outcome) {
        if (task)
            task->release();
        if ((task && task->cancelled()) || outcome.end == SlackTransfer::End::Cancelled)
            return answer({ std::nullopt, SlackError::cancelled() });
        if (outcome.end == SlackTransfer::End::Transport || outcome.end == SlackTransfer::End::TimedOut)
            return answer({ std::nullopt,
                SlackError::general(transportText(outcome.code, outcome.end == SlackTransfer::End::TimedOut)) });
        if (outcome.end == SlackTransfer::End::NotHTTP || !outcome.status)
            return answer({ std::nullopt, SlackError::general(QStringLiteral("Slack ist nicht erreichbar.")) });
        const int status = *outcome.status;
        if (status == 429) {
            if (self)
                self->delays.insert(method, appClock().now() + retryAfter(outcome.header("Retry-After")));
            return answer({ std::nullopt, SlackFailure { QStringLiteral("ratelimited"), QString() } });
        }
        if (method == QLatin1String("auth.test") && self) {
            if (const std::optional<QByteArray> granted = outcome.header("x-oauth-scopes")) {
                QSet<QString> pieces;
                for (const QString& piece : QString::fromUtf8(*granted).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    QString trimmed = piece;
                    while (!trimmed.isEmpty() && (trimmed.front() == QLatin1Char(' ') || trimmed.front() == u'\t'))
                        trimmed.remove(0, 1);
                    while (!trimmed.isEmpty() && (trimmed.back() == QLatin1Char(' ') || trimmed.back() == u'\t'))
                        trimmed.chop(1);
                    if (!trimmed.isEmpty())
                        pieces.insert(trimmed);
                }
                self->scopes = pieces;
            }
        }
        if (outcome.end == SlackTransfer::End::TooLarge)
            return answer({ std::nullopt, SlackError::general(unreadable(status)) });
        std::optional<SlackResponse> envelope = SlackResponse::decode(outcome.body);
        if (!envelope)
            return answer({ std::nullopt, SlackError::general(unreadable(status)) });
        if (envelope->ok && status == 200)
            return answer({ std::move(envelope), {} });
        const QString code = envelope->error.value_or(QStringLiteral("HTTP %1").arg(status));
        return answer({ std::nullopt, SlackFailure { code, envelope->needed.value_or(QString()) } });
    };
    auto* transfer = new SlackTransfer(*this, request, post ? "POST" : "GET", body, answerLimit, check, finished);
    if (task) {
        QPointer<SlackTransfer> weak(transfer);
        task->hold([weak] {
            if (weak)
                weak->cancel();
        });
    }
    transfer->queue();
}

std::optional<QUrl> SlackAPI::mediaURL(const QString& raw, bool privateFile)
{
    static const QString scheme = QStringLiteral("https://");
    if (!raw.startsWith(scheme))
        return std::nullopt;
    const QUrl url(raw, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userName().isEmpty()
        || !url.password().isEmpty() || url.port() != -1)
        return std::nullopt;
    // The host as written, exactly: no user part, port, letter case or trailing dot slips past.
    qsizetype end = scheme.size();
    while (end < raw.size() && raw[end] != QLatin1Char('/') && raw[end] != QLatin1Char('?')
        && raw[end] != QLatin1Char('#'))
        ++end;
    const QString written = raw.mid(scheme.size(), end - scheme.size());
    const QStringList& allowed = privateFile ? fileHosts : portraitHosts;
    if (written != url.host() || !allowed.contains(written))
        return std::nullopt;
    return url;
}

void SlackAPI::image(const QString& raw, bool privateFile, QObject* context, std::function<void(QImage)> done)
{
    QPointer<QObject> watched(context);
    const bool hasContext = context != nullptr;
    auto answer = [watched, hasContext, done](QImage image) {
        onMain([watched, hasContext, done, image = std::move(image)] {
            if (!hasContext || watched)
                done(image);
        });
    };
    const std::optional<QUrl> url = mediaURL(raw, privateFile);
    if (!url || invalid_)
        return answer(QImage());
    if (std::optional<QImage> cached = images_.find(raw))
        return answer(*cached);

    QNetworkRequest request(transportURL(*url));
    request.setTransferTimeout(requestMilliseconds);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    if (privateFile)
        request.setRawHeader("Authorization", "Bearer " + key.toUtf8());

    const qint64 limit = privateFile ? fileBytes : portraitBytes;
    const int pixels = privateFile ? filePixels : portraitPixels;
    auto check = [](const SlackTransfer::Outcome& outcome) {
        const std::optional<QByteArray> type = outcome.header("Content-Type");
        return outcome.status == 200 && type && type->trimmed().toLower().startsWith("image/");
    };
    QPointer<SlackAPI> self(this);
    auto finished = [self, raw, pixels, answer](SlackTransfer::Outcome outcome) {
        if (outcome.end != SlackTransfer::End::Answered || outcome.status != 200)
            return answer(QImage());
        // Decoding happens off the main thread; the cache is the main thread's.
        background([self, raw, pixels, answer, bytes = std::move(outcome.body)] {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            reader.setAllocationLimit(int(largestArea * 4 / (1024 * 1024)) + 1);
            const QSize size = reader.size();
            QImage image;
            if (size.isValid() && size.width() <= largestSide && size.height() <= largestSide
                && qint64(size.width()) * size.height() <= largestArea) {
                const int longer = std::max(size.width(), size.height());
                if (longer > pixels)
                    reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
                image = reader.read();
            }
            onMain([self, raw, answer, image = std::move(image)] {
                if (!image.isNull() && self)
                    self->images_.insert(raw, image);
                answer(image);
            });
        });
    };
    auto* transfer = new SlackTransfer(*this, request, "GET", {}, limit, check, finished);
    if (context) {
        QPointer<SlackTransfer> weak(transfer);
        connect(context, &QObject::destroyed, transfer, [weak] {
            if (weak)
                weak->cancel();
        });
    }
    transfer->queue();
}

QImage SlackAPI::cachedPortrait(const std::optional<QString>& raw) const
{
    if (!raw || !mediaURL(*raw, false))
        return QImage();
    return images_.find(*raw).value_or(QImage());
}

void SlackAPI::invalidate()
{
    invalid_ = true;
    // The waiting ones first, so that no ending transfer starts one of them.
    const std::deque<QPointer<SlackTransfer>> waiting = std::exchange(waiting_, {});
    for (const QPointer<SlackTransfer>& transfer : waiting)
        if (transfer)
            transfer->cancel();
    const QList<QPointer<SlackTransfer>> running = transfers_;
    for (const QPointer<SlackTransfer>& transfer : running)
        if (transfer)
            transfer->cancel();
}

void SlackAPI::clearImages()
{
    images_.clear();
}

std::optional<QImage> SlackAPI::Images::find(const QString& raw)
{
    const auto it = entries.find(raw);
    if (it == entries.end())
        return std::nullopt;
    it->used = ++clock;
    return it->image;
}

void SlackAPI::Images::insert(const QString& raw, const QImage& image)
{
    const qint64 cost = qint64(image.bytesPerLine()) * image.height();
    if (cost > cachedBytes)
        return;
    if (const auto old = entries.find(raw); old != entries.end()) {
        total -= old->cost;
        entries.erase(old);
    }
    while (!entries.isEmpty() && (entries.size() >= cachedImages || total + cost > cachedBytes)) {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        total -= oldest->cost;
        entries.erase(oldest);
    }
    entries.insert(raw, { image, cost, ++clock });
    total += cost;
}

void SlackAPI::Images::clear()
{
    entries.clear();
    total = 0;
}

std::shared_ptr<SlackAPI> makeSlackAPI(const QString& key)
{
    // An answer still queued when the application ends may hold the last
    // reference. Qt destroys such queued work while it holds the main thread's
    // event lock, and the network manager's transfers wait for that same lock
    // as they go: the program would never end. The process is ending then, so
    // the client is left to it.
    return std::shared_ptr<SlackAPI>(new SlackAPI(key), [](SlackAPI* api) {
        if (!QCoreApplication::closingDown())
            delete api;
    });
}
