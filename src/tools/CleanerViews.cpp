#include "tools/internal/CleanerViews.h"

#include "panel/views/Controls.h"
#include "panel/views/Theme.h"
#include "tools/KeyboardCleaner.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr double dialSize = 119;
constexpr double lineWidth = 6;
constexpr double cornerRadius = 30;
const QColor orange(255, 149, 0);
} // namespace

// The full circle, the progress arc from the top, and the symbol above the time.
class CleanerDial::Ring : public QWidget {
public:
    explicit Ring(CleanerDial& dial)
        : QWidget(&dial)
        , dial_(dial)
    {
        setFixedSize(int(dialSize), int(dialSize));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
        painter.setPen(QPen(Theme::primary(0.09), lineWidth));
        painter.drawEllipse(circle);
        const double share = std::clamp(dial_.progress(), 0.0, 1.0);
        if (share <= 0)
            return;
        QPen arc(dial_.preparing ? orange : Theme::dvAccent(), lineWidth);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        // From the top, clockwise (Qt counts sixteenths of a degree, anticlockwise).
        painter.drawArc(circle, 90 * 16, -int(std::lround(share * 360 * 16)));
    }

private:
    CleanerDial& dial_;
};

CleanerDial::CleanerDial(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(392, 324);
    setAttribute(Qt::WA_TranslucentBackground);
    // The plate is drawn once per size, scale and appearance.
    Theme::follow(this, [this] {
        plate_ = PanelPlate();
        update();
    });
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();

    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    header->addStretch();
    header->addWidget(new SymbolView(QStringLiteral("keyboard"), 15, Ink::secondary(), this));
    header->addWidget(
        new LineLabel(QStringLiteral("Keyboard Cleaner"), Theme::font(15, QFont::Medium), Ink::secondary(), this));
    header->addStretch();
    column->addLayout(header);

    ring_ = new Ring(*this);
    auto* inside = new QVBoxLayout(ring_);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(2);
    inside->addStretch();
    centre_ = new SymbolView(QStringLiteral("hourglass"), 17, orange, ring_);
    inside->addWidget(centre_, 0, Qt::AlignHCenter);
    time_ = new LineLabel(QString(), Theme::font(31, QFont::DemiBold), Ink::primary(), ring_);
    time_->setAlignment(Qt::AlignCenter);
    inside->addWidget(time_, 0, Qt::AlignHCenter);
    inside->addStretch();
    auto* dialRow = new QHBoxLayout();
    dialRow->setContentsMargins(0, 2, 0, 2);
    dialRow->addStretch();
    dialRow->addWidget(ring_);
    dialRow->addStretch();
    column->addLayout(dialRow);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    QFont heading = Theme::title2();
    heading.setWeight(QFont::DemiBold);
    title_ = new LineLabel(QString(), heading, Ink::primary(), this);
    title_->setAlignment(Qt::AlignCenter);
    hint_ = new LineLabel(QString(), Theme::font(13), Ink::secondary(), this);
    hint_->setAlignment(Qt::AlignCenter);
    texts->addWidget(title_);
    texts->addWidget(hint_);
    column->addLayout(texts);

    button_ = new PlainButton(this);
    button_->setFont(Theme::font(15, QFont::DemiBold));
    button_->setColours(Qt::white, Qt::white);
    button_->setFill(Fill::rounded(8, Ink::blue()));
    button_->setFrame(QSize(245, 28));
    button_->setPadding(QMargins(0, 5, 0, 5));
    // A click acts at once; the keyboard is locked, so it never takes the focus.
    button_->setFocusPolicy(Qt::NoFocus);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (stop)
            stop();
    });
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    buttonRow->addWidget(button_);
    buttonRow->addStretch();
    column->addLayout(buttonRow);
    column->addStretch();
    apply();
}

double CleanerDial::progress() const
{
    if (preparing)
        return seconds * 0.5;
    return duration > 0 ? double(seconds) / duration : 0;
}

QString CleanerDial::timeText() const
{
    return QString::asprintf("%d:%02d", seconds / 60, seconds % 60);
}

QString CleanerDial::title() const
{
    return preparing ? QStringLiteral("Gleich geht’s los") : QStringLiteral("Tastatur gesperrt");
}

QString CleanerDial::hint() const
{
    return preparing ? QStringLiteral("Alle Tasten loslassen und auf das Schloss warten.")
                     : QStringLiteral("Maus und Trackpad bleiben aktiv.");
}

QString CleanerDial::buttonText() const
{
    return preparing ? QStringLiteral("Abbrechen") : QStringLiteral("Jetzt entsperren");
}

QString CleanerDial::centreSymbol() const
{
    return preparing ? QStringLiteral("hourglass") : QStringLiteral("lock.fill");
}

void CleanerDial::apply()
{
    centre_->setSymbol(centreSymbol());
    centre_->setColour(preparing ? Ink(orange) : Ink::accent());
    time_->setText(timeText());
    title_->setText(title());
    hint_->setText(hint());
    button_->setLabel(buttonText(), preparing ? QStringLiteral("xmark") : QStringLiteral("lock.open.fill"));
    ring_->update();
}

void CleanerDial::paintEvent(QPaintEvent* event)
{
    if (!plate_.fits(size(), devicePixelRatioF()))
        plate_ = PanelPlate(size(), devicePixelRatioF(), cornerRadius);
    QPainter painter(this);
    plate_.copy(painter, event->region());
}

CleanerCountdown::CleanerCountdown(KeyboardCleaner& session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , dial_(new CleanerDial(this))
{
    setFixedSize(dial_->size());
    dial_->stop = [this] { session_.stop(); };
    connect(&session_, &KeyboardCleaner::changed, this, &CleanerCountdown::follow);
    follow();
}

void CleanerCountdown::follow()
{
    dial_->seconds = session_.seconds;
    dial_->duration = session_.duration;
    dial_->preparing = session_.preparing;
    dial_->apply();
}

CleanerHost::CleanerHost(KeyboardCleaner& session, QWidget* parent)
    : QWidget(parent)
    , countdown_(new CleanerCountdown(session, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(countdown_->size());
}
