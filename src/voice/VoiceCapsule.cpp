// The dictation capsule, the waveform in the status item and the dock's small
// waveform view.
#include "voice/VoiceCapsule.h"

#include "dock/DockGlassFace.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/AppShell.h"
#include "panel/views/Controls.h"
#include "panel/views/Panel.h"
#include "panel/views/Symbols.h"
#include "panel/views/Theme.h"
#include "platform/FloatingWindows.h"
#include "platform/Motion.h"
#include "platform/Screens.h"
#include "platform/StatusItem.h"
#include "voice/VoiceController.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor teal(48, 176, 199);

// The capsule's level bars: 15 capsules 3 points wide, spaced 3, (level × 25 + 4) high.
class LevelBars : public QWidget {
public:
    explicit LevelBars(VoiceController& voice, QWidget* parent)
        : QWidget(parent)
        , voice_(voice)
    {
        setFixedSize(15 * 3 + 14 * 3, 30);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(voice_.live() ? teal : Theme::secondary());
        const QList<double>& levels = voice_.levels();
        for (int i = 0; i < levels.size(); ++i) {
            const double h = std::clamp(levels[i], 0.0, 1.0) * 25 + 4;
            const QRectF bar(i * 6, (height() - h) / 2, 3, h);
            painter.drawRoundedRect(bar, 1.5, 1.5);
        }
    }

private:
    VoiceController& voice_;
};

QRectF screenFrame()
{
    if (auto screen = screens().underPointer())
        return screen->visibleFrame;
    return QRectF(0, 0, 1280, 800);
}

} // namespace

VoiceCapsule::VoiceCapsule(VoiceController& voice, QWidget* parent)
    : QWidget(parent)
    , voice_(voice)
{
    setObjectName(QStringLiteral("VoiceCapsule"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5 + 17, 5 + 12, 5 + 17, 5 + 12);
    outer->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    discard_ = new PlainButton(this);
    discard_->setLabel(QString(), QStringLiteral("xmark"));
    discard_->setSymbolSize(12);
    discard_->setFrame(QSize(30, 30));
    discard_->setFill(Fill::capsule(Theme::primary(0.08)));
    discard_->setToolTip(QStringLiteral("Verwerfen · Esc"));
    discard_->setAccessibleName(QStringLiteral("Diktat verwerfen"));
    connect(discard_, &QAbstractButton::clicked, this, [this] { voice_.cancel(); });
    row->addWidget(discard_);

    bars_ = new LevelBars(voice, this);
    row->addWidget(bars_);

    status_ = new QLabel(this);
    QFont statusFont = font();
    statusFont.setPixelSize(12);
    statusFont.setWeight(QFont::Medium);
    status_->setFont(statusFont);
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(status_, 1);

    accept_ = new PlainButton(this);
    accept_->setLabel(QString(), QStringLiteral("checkmark"));
    accept_->setSymbolSize(14);
    accept_->setColours(Ink(Qt::white), Ink(Qt::white));
    accept_->setFrame(QSize(32, 32));
    accept_->setFill(Fill::capsule(Theme::systemBlue()));
    accept_->setToolTip(QStringLiteral("Diktat übernehmen"));
    accept_->setAccessibleName(QStringLiteral("Diktat übernehmen"));
    connect(accept_, &QAbstractButton::clicked, this, [this] { voice_.finish(); });
    row->addWidget(accept_);
    outer->addLayout(row);

    transcript_ = new QLabel(this);
    QFont transcriptFont = font();
    transcriptFont.setPixelSize(15);
    transcript_->setFont(transcriptFont);
    transcript_->setContentsMargins(4, 0, 4, 0);
    transcript_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    outer->addWidget(transcript_);

    connect(&voice, &VoiceController::changed, this, &VoiceCapsule::follow);
    follow();
}

QString VoiceCapsule::transcript() const
{
    if (!voice_.text().isEmpty())
        return voice_.text();
    return voice_.live() ? QStringLiteral("Jetzt sprechen …") : QStringLiteral("Lokale Spracherkennung");
}

void VoiceCapsule::follow()
{
    status_->setText(voice_.phase());
    accept_->setEnabled(voice_.live());
    // The newest words stay visible: the head gives way.
    const QString shown = transcript();
    const QFontMetrics metrics(transcript_->font());
    const int room = std::max(40, transcript_->width() - 8) * 2;
    QString clipped = shown;
    if (metrics.horizontalAdvance(clipped) > room) {
        while (clipped.size() > 1 && metrics.horizontalAdvance(QStringLiteral("…") + clipped) > room)
            clipped.remove(0, 1);
        clipped.prepend(QStringLiteral("…"));
    }
    transcript_->setText(clipped);
    transcript_->setWordWrap(true);
    QPalette palette = transcript_->palette();
    palette.setColor(QPalette::WindowText, voice_.text().isEmpty() ? Theme::secondary() : Theme::primary(1));
    transcript_->setPalette(palette);
    QPalette statusPalette = status_->palette();
    statusPalette.setColor(QPalette::WindowText, Theme::primary(1));
    status_->setPalette(statusPalette);
    bars_->update();
}

void VoiceCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::primary(0.12), 1));
    painter.setBrush(Theme::material(0.96));
    painter.drawRoundedRect(QRectF(rect()).adjusted(5.5, 5.5, -5.5, -5.5), 30, 30);
}

// --- the controller's capsule and waveforms ---

QRectF VoiceController::capsuleFrame(const QRectF& visible, bool dockOn)
{
    const double width = std::min(visible.width() - 24, 460.0);
    const double height = 112;
    const double x = visible.center().x() - width / 2;
    // Top-left coordinates: the bottom edge stands 26 (105 with the own dock)
    // points above the visible frame's bottom.
    const double y = visible.bottom() - (dockOn ? 105 : 26) - height;
    return QRectF(x, y, width, height);
}

void VoiceController::showHUD()
{
    const ShelfController* shelf = appShell().shelf();
    const QRectF frame = capsuleFrame(screenFrame(), shelf && shelf->active);
    auto panel = std::make_unique<Panel>(QRect(0, 0, int(frame.width()), int(frame.height())), true);
    panel->setObjectName(QStringLiteral("VoiceHUD"));
    panel->setWindowTitle(QStringLiteral("Diktat"));
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setLevel(Panel::popUpMenuLevel);
    panel->setMovableByWindowBackground(true);
    floatOnEveryDesktop(panel.get());
    panel->setContentView(new VoiceCapsule(*this));
    panel->setFrameOrigin(frame.topLeft());
    panel->orderFront();
    hud = std::move(panel);
}

void VoiceController::showWave(double level)
{
    if (!showingWave) {
        showingWave = true;
        statusItem().setImage(Symbols::pixmap(QStringLiteral("waveform"), 19, Theme::primary(1), 2).toImage(),
            QStringLiteral("Diktat läuft"));
    }
    ShelfController* shelf = appShell().shelf();
    if (!shelf)
        return;
    for (ShelfStrip* strip : shelf->strips) {
        QWidget* glyph = strip->searchGlyph.data();
        QWidget* plate = strip->searchPlate.data();
        if (!glyph || !plate)
            continue;
        auto* wave = qobject_cast<DockVoiceWave*>(strip->voiceWave.data());
        if (!wave) {
            // In the glyph's place; a strip rebuilt meanwhile gets a wave of its own.
            const QRect frame(glyph->mapTo(plate, QPoint(0, 0)), glyph->size());
            wave = new DockVoiceWave(frame, plate);
            wave->reduceMotion = reduceMotion();
            wave->show();
            wave->raise();
            glyph->hide();
            strip->voiceWave = wave;
            if (strip->panel && !strip->panel->isVisible()) {
                strip->widgetVisibility->setVisible(true);
                strip->panel->show();
                strip->panel->raise();
                strip->exitSoon();
            }
            // An auto-hiding strip stays while the wave shows.
            strip->leaving.cancel();
            strip->leaving = {};
        }
        wave->pulse(level);
    }
}

void VoiceController::hideWave()
{
    if (!showingWave)
        return;
    showingWave = false;
    if (ShelfController* shelf = appShell().shelf()) {
        for (ShelfStrip* strip : shelf->strips) {
            delete strip->voiceWave.data();
            strip->voiceWave = nullptr;
            if (strip->searchGlyph)
                strip->searchGlyph->show();
            if (DockPrefs::shelfHide.value())
                strip->exitSoon();
        }
    }
    appShell().restoreStatusImage();
}

// --- DockVoiceWave ---

DockVoiceWave::DockVoiceWave(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame.toRect());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Diktat läuft"));
    pulse(0);
    amplitude = 0;
    previous = 0;
}

void DockVoiceWave::pulse(double level)
{
    const double w = width();
    const double target = reduceMotion ? 0.55 : std::clamp((level - 0.055) * 1.65, 0.0, 1.0);
    const double old = previous;
    previous = amplitude;
    amplitude = std::max(target, 0.67 * amplitude);

    const double r = w * (0.63 + 0.19 * amplitude);
    halo = QRectF(w / 2 - r, w / 2 - r, 2 * r, 2 * r);
    haloOpacity = 0.2 + 0.8 * amplitude;
    const double factors[5] = { 0.44 * old, 0.8 * previous, amplitude, 0.8 * previous, 0.44 * old };
    bars.clear();
    for (int i = 0; i < 5; ++i) {
        const double h = w * (0.17 + 0.83 * factors[i]);
        bars.append(QRectF(w * (0.042 + 0.2 * i), (w - h) / 2, w * 0.116, h));
    }
    update();
}

void DockVoiceWave::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor glow = teal;
    glow.setAlphaF(0.23 * haloOpacity);
    painter.setBrush(glow);
    painter.drawEllipse(halo);
    painter.setBrush(teal);
    const double corner = width() * 0.058;
    for (const QRectF& bar : bars)
        painter.drawRoundedRect(bar, corner, corner);
}
