// One message of a conversation page, and the pictures of portraits and files.
#include "panel/views/Controls.h"
#include "panel/views/Symbols.h"
#include "panel/views/Theme.h"
#include "slack/SlackAPI.h"
#include "slack/SlackInbox.h"
#include "slack/SlackViews.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// Used by both the constructor's fixed size and sizeHint, so the layout and the painted area of a
// portrait agree.
constexpr int portraitSide = 34;
constexpr double pictureRadius = 10;
// An upper bound, not a target: callers first apply boundedTo with the picture's own size, so a
// small picture is never enlarged.
const QSize thumbnailLimit(350, 175);

// Sender, time and message text all go through here, because QLabel's default AutoText would
// render a string that looks like HTML as rich text.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Everything from Slack is shown as it stands: no markup, no links.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}
} // namespace

// --- SlackPicture ---

SlackPicture::SlackPicture(
    const std::shared_ptr<SlackAPI>& api, std::optional<QString> raw, std::optional<QString> initials, QWidget* parent)
    : QWidget(parent)
    , raw(std::move(raw))
    , initials(std::move(initials))
    , api_(api)
{
    if (portrait())
        setFixedSize(portraitSide, portraitSide);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    load();
}

// Resets to the pending state and asks the client for the picture. Three states follow from two
// fields: null bitmap and not finished is loading, null and finished is no preview, non-null is
// shown.
void SlackPicture::load()
{
    bitmap = QImage();
    finished = false;
    // Only a weak reference is kept, so a picture does not prolong the client's life; a client
    // already gone ends in the finished state, like a missing link.
    const std::shared_ptr<SlackAPI> api = api_.lock();
    if (!raw || !api) {
        finished = true;
        return;
    }
    QPointer<SlackPicture> self(this);
    // The second argument marks file pictures as private, so their request carries the token while
    // a portrait's does not. A refused or failed load arrives as a null image and still sets
    // finished.
    api->image(*raw, !portrait(), this, [self](QImage image) {
        if (!self)
            return;
        self->bitmap = std::move(image);
        self->finished = true;
        // The size hint changes once the picture or the failure text replaces the placeholder;
        // with the Fixed policy the layout takes that hint as it is.
        self->updateGeometry();
        self->update();
    });
}

QSize SlackPicture::sizeHint() const
{
    if (portrait())
        return { portraitSide, portraitSide };
    // Fits the picture into 350 x 175 without enlarging it: 700 x 700 becomes 175 x 175, while 100
    // x 50 stays as it is.
    if (!bitmap.isNull())
        return bitmap.size().scaled(thumbnailLimit.boundedTo(bitmap.size()), Qt::KeepAspectRatio);
    const QFontMetrics metrics(Theme::caption());
    // The 20 extra pixels cover the 18 by which paintEvent indents the text past the icon, plus 2
    // spare.
    if (finished)
        return { metrics.horizontalAdvance(QStringLiteral("Keine Vorschau verfügbar")) + 20, metrics.height() + 4 };
    return { 60, metrics.height() + 4 };
}

void SlackPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (portrait()) {
        const QPainterPath shape = Theme::continuous(area, pictureRadius);
        painter.setClipPath(shape);
        painter.fillPath(shape, Theme::faded(Theme::dvAccent(), 0.18));
        if (!bitmap.isNull()) {
            // Covers the whole square and lets the clip cut the excess: an 80 x 40 picture becomes
            // 68 x 34, is placed at x = -17 and loses 17 pixels on each side.
            const QSize filled = bitmap.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
            painter.drawImage(target, bitmap);
        } else {
            // A portrait looks the same while loading and after a failure: the initials stand in
            // until a bitmap arrives.
            painter.setPen(Theme::dvAccent());
            painter.setFont(Theme::headline());
            painter.drawText(area, Qt::AlignCenter, *initials);
        }
        return;
    }
    if (!bitmap.isNull()) {
        // Must stay the same calculation as in sizeHint, or the picture would no longer fill the
        // space the layout gave it.
        const QSize shown = bitmap.size().scaled(thumbnailLimit.boundedTo(bitmap.size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF(0, 0), shown);
        painter.setClipPath(Theme::continuous(target, pictureRadius));
        painter.drawImage(target, bitmap);
        return;
    }
    painter.setFont(Theme::caption());
    painter.setPen(Theme::secondary());
    if (finished) {
        painter.drawPixmap(QPointF(0, (height() - 13) / 2.0),
            Symbols::pixmap(QStringLiteral("photo"), 13, Theme::secondary(), devicePixelRatioF()));
        painter.drawText(
            area.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Keine Vorschau verfügbar"));
    } else {
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("…"));
    }
}

// --- SlackBubble ---

QString SlackBubble::replyLabel(std::optional<qint64> count)
{
    // A missing count and one below 1 both give the bare word; 3 gives "3 Antworten".
    if (!count || *count < 1)
        return QStringLiteral("Antworten");
    return QString::number(*count) + QStringLiteral(" Antworten");
}

// Picks the link to preview for an image file, or nothing when the type, the links, the client or
// the scopes rule it out.
std::optional<QString> SlackBubble::thumbnail(const SlackFile& file, const SlackAPI* api)
{
    if (!file.mimetype || !file.mimetype->startsWith(QLatin1String("image/")))
        return std::nullopt;
    std::optional<QString> link;
    // The order is the preference: the first link present wins, and the full file is used only
    // when no thumbnail exists.
    for (const std::optional<QString>* candidate :
        { &file.thumb_480, &file.thumb_360, &file.thumb_720, &file.url_private })
        if (!link && *candidate)
            link = **candidate;
    if (!link || !api)
        return std::nullopt;
    // An empty set does not block the preview; only a non-empty one that lacks the scope does.
    if (!api->scopes.isEmpty() && !api->scopes.contains(QStringLiteral("files:read")))
        return std::nullopt;
    return link;
}

QString SlackBubble::timeText(const QString& ts)
{
    // The conversion to milliseconds keeps the fraction of a second that a plain cast to whole
    // seconds would drop.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(slackTime(ts) * 1000)).toLocalTime();
    const QLocale locale;
    return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(moment.time(), QLocale::ShortFormat);
}

// Builds the whole row once from its own copy of the message. The inbox is only read during
// construction; the reply button keeps a copy of the callback instead.
SlackBubble::SlackBubble(SlackInbox& box, const SlackMessage& message, std::function<void()> reply, QWidget* parent)
    : QWidget(parent)
    , msg(message)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(11);

    const QString name = box.sender(msg);
    std::optional<QString> face;
    // An unknown user or one without a profile leaves the link unset, so the portrait shows the
    // first letter of the sender's name.
    const auto user = box.users.constFind(msg.user.value_or(QString()));
    if (user != box.users.constEnd() && user->profile)
        face = user->profile->image_72 ? user->profile->image_72 : user->profile->image_48;
    portrait = new SlackPicture(box.api, face, name.left(1).toUpper(), this);
    row->addWidget(portrait, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    row->addLayout(column, 1);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    sender = plainLabel(name, Theme::font(13, QFont::DemiBold), this);
    header->addWidget(sender);
    time = plainLabel(timeText(msg.ts), Theme::caption(), this);
    time->setStyleSheet(Theme::css(Theme::secondary()));
    header->addWidget(time);
    header->addStretch(1);
    // An empty callback means no reply button, which also keeps the click handler from calling an
    // empty std::function.
    if (reply) {
        replies = new PlainButton(this);
        replies->setObjectName(QStringLiteral("replies"));
        replies->setLabel(replyLabel(msg.reply_count), QStringLiteral("bubble.left"));
        replies->setFont(Theme::caption());
        // Same threshold as replyLabel, so the accent colour appears exactly when the label has a
        // number.
        const bool some = msg.reply_count && *msg.reply_count >= 1;
        replies->setColours(some ? Ink::accent() : Ink::secondary());
        connect(replies, &QAbstractButton::clicked, this, [reply] { reply(); });
        header->addWidget(replies);
    }
    column->addLayout(header);

    // A message that carries only files gets no empty label and no gap for it.
    if (msg.text && !msg.text->isEmpty()) {
        text = plainLabel(box.plain(msg), Theme::font(14), this);
        text->setObjectName(QStringLiteral("messageText"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setStyleSheet(QStringLiteral("QLabel { line-height: 2px; }") + Theme::css(Theme::primary()));
        column->addWidget(text);
    }

    for (const SlackFile& file : msg.files.value_or(QList<SlackFile>())) {
        FileEntry entry;
        if (const std::optional<QString> link = thumbnail(file, box.api.get())) {
            entry.picture = new SlackPicture(box.api, link, std::nullopt, this);
            column->addWidget(entry.picture, 0, Qt::AlignLeft);
        }
        // Unlike thumbnail(), this ignores client and scopes, so an image whose preview is
        // withheld still gets the photo icon.
        const bool image = file.mimetype && file.mimetype->startsWith(QLatin1String("image/"))
            && (file.thumb_480 || file.thumb_360 || file.thumb_720 || file.url_private);
        entry.label = new PlainButton(this);
        entry.label->setLabel(
            file.name.value_or(QStringLiteral("Datei")), image ? QStringLiteral("photo") : QStringLiteral("doc"));
        entry.label->setFont(Theme::caption());
        entry.label->setColours(Ink::secondary());
        entry.label->setMaximumLabelWidth(420, Qt::ElideRight);
        // The button serves only as icon plus elided name; mouse events pass through it to the
        // widget beneath.
        entry.label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(entry.label, 0, Qt::AlignLeft);
        files.append(entry);
    }
}
