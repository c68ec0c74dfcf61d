#include "dock/MediaCard.h"

#include "dock/MusicState.h"
#include "panel/views/Controls.h"
#include "panel/views/Theme.h"
#include "platform/AudioDevices.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStackedLayout>

#include <cmath>

QString stamp(double seconds)
{
    const double held = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, 864000.0);
    const int n = int(held);
    return QString::asprintf("%d:%02d", n / 60, n % 60);
}

namespace {

// The square picture: the source's icon, the player's cover over it.
class ArtView : public QWidget {
public:
    ArtView(double size, std::function<QImage()> cover, QPixmap icon, QWidget* parent)
        : QWidget(parent)
        , size_(size)
        , cover_(std::move(cover))
        , icon_(std::move(icon))
    {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(0, 0, size_, size_);
        painter.setClipPath(Theme::continuous(box, 0.17 * size_));
        if (!icon_.isNull()) {
            const QSizeF fit = QSizeF(icon_.size()).scaled(box.size(), Qt::KeepAspectRatio);
            painter.drawPixmap(QRectF(QPointF((size_ - fit.width()) / 2, (size_ - fit.height()) / 2), fit), icon_,
                QRectF(icon_.rect()));
        }
        const QImage cover = cover_();
        if (!cover.isNull()) {
            const QSizeF fill = QSizeF(cover.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(QPointF((size_ - fill.width()) / 2, (size_ - fill.height()) / 2), fill), cover);
        }
    }

private:
    double size_;
    std::function<QImage()> cover_;
    QPixmap icon_;
};

QLabel* line(const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setMinimumWidth(1);
    return label;
}
} // namespace

MediaCard::MediaCard(MusicState& player, bool large, Source source, QWidget* parent)
    : QWidget(parent)
    , player_(&player)
    , large_(large)
    , source_(std::move(source))
{
    build();
    connect(&player, &MusicState::changed, this, [this] { showState(); });
    showState();
}

MediaCard::~MediaCard()
{
    refresh_.cancel();
    clock_.cancel();
    if (watching_ && player_)
        player_->unwatch();
}

void MediaCard::build()
{
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    auto* messagePage = new QWidget(this);
    auto* messageRow = new QHBoxLayout(messagePage);
    messageRow->setContentsMargins(0, 0, 0, 0);
    message_ = new PlainButton(messagePage);
    message_->setFont(Theme::caption());
    const Ink ink = large_ ? Ink::primary() : Ink(QColor(Qt::white));
    message_->setColours(ink, ink);
    messageRow->addWidget(message_, 0, Qt::AlignCenter);
    connect(message_, &QAbstractButton::clicked, this, [this] {
        if (!player_)
            return;
        if (player_->message() == QLatin1String("Player öffnen"))
            Q_EMIT launchWanted();
        else
            player_->refresh({}, 0, true);
    });
    stack_->addWidget(messagePage);

    auto* playerPage = new QWidget(this);
    stack_->addWidget(playerPage);
    const auto cover = [this] { return player_ ? player_->cover() : QImage(); };
    const auto control = [this](const QString& symbol, const QString& action, const QString& label, QWidget* parent) {
        auto* button = new PlainButton(parent);
        const double size = action == QLatin1String("play") ? (large_ ? 22 : 15) : (large_ ? 15 : 13);
        button->setFont(Theme::font(size, QFont::DemiBold));
        button->setSymbolSize(size);
        button->setLabel({}, symbol);
        button->setFrame(large_ ? QSize(36, 34) : QSize(26, 19));
        button->setToolTip(label);
        button->setAccessibleName(label);
        const Ink ink = large_ ? Ink::primary() : Ink(QColor(Qt::white));
        button->setColours(ink, ink);
        connect(button, &QAbstractButton::clicked, this, [this, action] { send(action); });
        return button;
    };
    const auto controls = [&](QWidget* parent, int spacing) {
        auto* row = new QHBoxLayout;
        row->setSpacing(spacing);
        row->setContentsMargins(0, 0, 0, 0);
        if (large_)
            row->addWidget(shuffle_ = control(QStringLiteral("shuffle"), QStringLiteral("shuffle"),
                               QStringLiteral("Zufallswiedergabe"), parent));
        row->addWidget(
            control(QStringLiteral("backward.end.fill"), QStringLiteral("previous"), QStringLiteral("Zurück"), parent));
        row->addWidget(
            play_ = control(QStringLiteral("play.fill"), QStringLiteral("play"), QStringLiteral("Abspielen"), parent));
        row->addWidget(
            control(QStringLiteral("forward.end.fill"), QStringLiteral("next"), QStringLiteral("Weiter"), parent));
        if (large_)
            row->addWidget(repeat_
                = control(QStringLiteral("repeat"), QStringLiteral("repeat"), QStringLiteral("Wiederholen"), parent));
        return row;
    };

    if (!large_) {
        auto* row = new QHBoxLayout(playerPage);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        art_ = new ArtView(27, cover, source_.icon, playerPage);
        row->addWidget(art_, 0, Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        titleButton_ = new PlainButton(playerPage);
        titleButton_->setFont(Theme::font(12, QFont::Medium));
        titleButton_->setColours(Ink(QColor(Qt::white)));
        titleButton_->setLeading(true);
        connect(titleButton_, &QAbstractButton::clicked, this, &MediaCard::detailsWanted);
        column->addWidget(titleButton_);
        auto* buttons = controls(playerPage, 4);
        buttons->addStretch();
        column->addLayout(buttons);
        row->addLayout(column, 1);
        return;
    }

    auto* column = new QVBoxLayout(playerPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(13);
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    art_ = new ArtView(83, cover, source_.icon, playerPage);
    head->addWidget(art_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch();
    texts->addWidget(title_ = line(Theme::headline(), Theme::primary(), playerPage));
    texts->addWidget(artist_ = line(Theme::font(11), Theme::primary(), playerPage));
    texts->addWidget(album_ = line(Theme::caption(), Theme::secondary(), playerPage));
    texts->addStretch();
    head->addLayout(texts, 1);
    column->addLayout(head);

    auto* positionBlock = new QVBoxLayout;
    positionBlock->setSpacing(1);
    position_ = new QSlider(Qt::Horizontal, playerPage);
    position_->setAccessibleName(QStringLiteral("Wiedergabeposition"));
    position_->setRange(0, 1000);
    connect(position_, &QSlider::sliderMoved, this, [this](int value) {
        if (player_)
            seeking_ = value / 1000.0 * std::max(player_->track().duration, 1.0);
        tick();
    });
    connect(position_, &QSlider::sliderReleased, this, [this] {
        if (seeking_ && player_)
            player_->refresh(QStringLiteral("seek"), *seeking_, false);
        seeking_.reset();
    });
    positionBlock->addWidget(position_);
    auto* times = new QHBoxLayout;
    QFont digits = Theme::caption();
    times->addWidget(left_ = line(digits, Theme::secondary(), playerPage));
    times->addStretch();
    times->addWidget(right_ = line(digits, Theme::secondary(), playerPage));
    positionBlock->addLayout(times);
    column->addLayout(positionBlock);

    auto* buttons = controls(playerPage, 18);
    buttons->insertStretch(0);
    buttons->addStretch();
    column->addLayout(buttons);

    auto* volumeRow = new QHBoxLayout;
    volumeRow->addWidget(new SymbolView(QStringLiteral("speaker.fill"), 10, Ink::secondary(), playerPage));
    volume_ = new QSlider(Qt::Horizontal, playerPage);
    volume_->setRange(0, 100);
    volume_->setAccessibleName(QStringLiteral("Player-Lautstärke"));
    connect(volume_, &QSlider::sliderMoved, this, [this](int value) { level_ = value; });
    connect(volume_, &QSlider::sliderReleased, this, [this] {
        if (level_ && player_)
            player_->refresh(QStringLiteral("volume"), *level_, false);
        level_.reset();
    });
    volumeRow->addWidget(volume_, 1);
    volumeRow->addWidget(new SymbolView(QStringLiteral("speaker.wave.3.fill"), 10, Ink::secondary(), playerPage));
    column->addLayout(volumeRow);
    QFont caption2 = Theme::caption();
    caption2.setPointSizeF(caption2.pointSizeF() - 1);
    column->addWidget(deviceLine_ = line(caption2, Theme::secondary(), playerPage));
}

void MediaCard::send(const QString& action, double value)
{
    if (player_)
        player_->refresh(action, value, false);
}

void MediaCard::showState()
{
    if (!player_)
        return;
    const NowTrack& track = player_->track();
    if (!player_->message().isEmpty()) {
        message_->setLabel(player_->message(), QStringLiteral("arrow.up.right.circle"));
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    play_->setSymbol(track.playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    const QString playLabel = track.playing ? QStringLiteral("Pause") : QStringLiteral("Abspielen");
    play_->setToolTip(playLabel);
    play_->setAccessibleName(playLabel);
    if (!large_) {
        art_->setVisible(!player_->cover().isNull() || track.artwork());
        titleButton_->setText(track.title.isEmpty() ? source_.title : track.title);
        art_->QWidget::update();
        return;
    }
    const Ink on = Ink::accent();
    shuffle_->setColours(track.shuffle ? on : Ink::primary(), track.shuffle ? on : Ink::primary());
    repeat_->setColours(track.loop ? on : Ink::primary(), track.loop ? on : Ink::primary());
    title_->setText(track.title.isEmpty() ? QStringLiteral("Keine Wiedergabe") : track.title);
    artist_->setText(track.artist);
    album_->setText(track.album);
    if (!volume_->isSliderDown())
        volume_->setValue(int(std::lround(level_.value_or(track.volume))));
    deviceLine_->setText(device_.isEmpty() ? QStringLiteral("Player-Lautstärke") : device_);
    art_->QWidget::update();
    tick();
}

void MediaCard::tick()
{
    if (!large_ || !player_)
        return;
    const NowTrack& track = player_->track();
    const double x = seeking_.value_or(player_->elapsed());
    const double range = std::max(track.duration, 1.0);
    position_->setEnabled(track.duration > 0);
    if (!position_->isSliderDown())
        position_->setValue(int(std::lround(x / range * 1000)));
    left_->setText(stamp(x));
    right_->setText(QChar(0x2212) + stamp(track.duration - x));
}

void MediaCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!player_ || refresh_.active())
        return;
    if (large_ && !source_.demo) {
        device_.clear();
        if (const auto id = audioDevices().defaultDevice(false))
            for (const AudioDevice& device : audioDevices().devices(false))
                if (device.id == *id)
                    device_ = device.name;
        showState();
    }
    player_->refresh({}, 0, large_);
    if (large_)
        clock_ = appClock().every(1.0, this, [this] { tick(); });
    if (player_->id() == MusicState::demoId)
        return;
    player_->watch();
    watching_ = true;
    refresh_ = appClock().every(interval(), this, [this] {
        if (player_ && player_->message().isEmpty())
            player_->refresh({}, 0, false);
    });
}

void MediaCard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refresh_.cancel();
    clock_.cancel();
    if (watching_ && player_)
        player_->unwatch();
    watching_ = false;
}
