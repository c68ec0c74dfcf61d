#include "tiling/internal/TilingPreview.h"

#include "panel/views/Controls.h"
#include "panel/views/Theme.h"
#include "tiling/internal/TilingLook.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {
constexpr double glide = 0.21;
constexpr double areaInset = 8;
constexpr double tileGap = 7;

// The demo area: draws the dark desk and hands its keys to the demo.
class DemoArea : public QWidget {
public:
    explicit DemoArea(TilingPreview& preview, QWidget* parent)
        : QWidget(parent)
        , preview_(preview)
    {
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(164);
        setObjectName(QStringLiteral("demoArea"));
    }
    std::function<void()> resized;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Theme::continuous(QRectF(rect()), 12), QColor::fromRgbF(0.055f, 0.063f, 0.105f));
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (resized)
            resized();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (preview_.key(event->key(), event->modifiers(), event->text()))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }
    // Tab and the arrows are the demo's while it has the keyboard.
    bool focusNextPrevChild(bool) override { return false; }

private:
    TilingPreview& preview_;
};

// Each tile's frame gliding from where it was to where it goes.
struct Glide {
    TilingTile* tile;
    QRect from;
    QRect to;
};
} // namespace

TilingTile::TilingTile(const QString& name, int number, bool active, QWidget* parent)
    : QAbstractButton(parent)
    , name_(name)
    , number_(number)
    , active_(active)
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(name);
}

void TilingTile::setActive(bool active)
{
    if (active_ != active) {
        active_ = active;
        update();
    }
}

void TilingTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF whole = QRectF(rect());
    const QPainterPath shape = Theme::continuous(whole, 8);
    if (active_) {
        // The cyan shadow of the focused tile, drawn as a soft halo inside the frame.
        p.setPen(QPen(tiling::cyan(0.35), 5));
        p.drawPath(Theme::continuous(whole.adjusted(2.5, 2.5, -2.5, -2.5), 6));
    }
    p.fillPath(shape, number_ == 2 ? QColor(0, 0, 0, 92) : QColor(255, 255, 255, 18));
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, whole.width(), 20), QColor(255, 255, 255, 14));
    const QColor dots[] = { QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64) };
    double x = 9;
    p.setPen(Qt::NoPen);
    for (const QColor& dot : dots) {
        p.setBrush(dot);
        p.drawEllipse(QRectF(x, 7.5, 5, 5));
        x += 9;
    }
    const QColor content(255, 255, 255, 217);
    p.setPen(content);
    p.setFont(Theme::font(10, QFont::Medium));
    const QRectF nameRect(x + 4 - 4, 0, std::max(0.0, whole.width() - x - 9), 20);
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(p.font()).elidedText(name_, Qt::ElideRight, nameRect.width()));
    const QRectF body = QRectF(10, 30, whole.width() - 20, whole.height() - 40);
    if (number_ == 2) {
        p.setPen(QColor::fromRgbF(0.0f, 0.78f, 0.75f));
        p.setFont(Theme::monospace(11));
        p.drawText(body, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("❯ ▏"));
    } else {
        const QColor accents[] = { QColor(255, 149, 0), tiling::cyan(), QColor(0, 199, 190), QColor(0, 122, 255) };
        QColor first = accents[std::clamp(number_, 0, 3)];
        first.setAlphaF(0.6f);
        const double shares[] = { 0.58, 0.82, 0.43 };
        double y = body.top();
        for (int i = 0; i < 3 && y + 4 <= body.bottom() + 4; ++i) {
            const QRectF line(body.left(), y, body.width() * shares[i], 4);
            p.fillPath(Theme::capsule(line), i == 0 ? first : QColor(255, 255, 255, 38));
            y += 10;
        }
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    if (active_) {
        p.setPen(QPen(tiling::cyan(), 2));
        p.drawPath(Theme::continuous(whole.adjusted(1, 1, -1, -1), 7));
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 26), 1));
        p.drawPath(Theme::continuous(whole.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
    }
}

const QStringList& TilingPreview::names()
{
    static const QStringList list { QStringLiteral("Notizen"), QStringLiteral("Editor"), QStringLiteral("Terminal"),
        QStringLiteral("Safari") };
    return list;
}

const QList<TilingPreview::Control>& TilingPreview::controls()
{
    static const QList<Control> list {
        { "arrow.left", "focus left", "Fokus links · ⌥←" },
        { "arrow.right", "focus right", "Fokus rechts · ⌥→" },
        { "arrow.up", "focus up", "Fokus oben · ⌥↑" },
        { "arrow.down", "focus down", "Fokus unten · ⌥↓" },
        { "arrow.left.to.line", "move left", "Nach links · ⌥⇧←" },
        { "arrow.right.to.line", "move right", "Nach rechts · ⌥⇧→" },
        { "arrow.left.and.right", "cycle-size forward", "Breite · ⌥." },
        { "square.stack", "toggle-column-tabbed", "Tabs · ⌥T" },
        { "arrow.up.left.and.arrow.down.right", "toggle-container-full-primary-span", "Volle Breite · ⌥⇧F" },
    };
    return list;
}

TilingPreview::TilingPreview(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TilingPreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* area = new DemoArea(*this, this);
    area_ = area;
    column->addWidget(area);
    for (int i = 0; i < names().size(); ++i) {
        auto* tile = new TilingTile(names()[i], i, false, area);
        connect(tile, &QAbstractButton::clicked, this, [this, i] { clicked(i); });
        tiles_.append(tile);
    }
    area->resized = [this] { layoutTiles(false); };

    auto* bar = new QHBoxLayout();
    bar->setSpacing(6);
    for (const Control& control : controls()) {
        auto* button = new PlainButton(this);
        button->setSymbol(QString::fromUtf8(control.symbol));
        button->setSymbolSize(14);
        const QString help = QString::fromUtf8(control.help);
        button->setToolTip(help);
        button->setAccessibleName(help);
        button->setFocusPolicy(Qt::NoFocus);
        const QString command = QString::fromUtf8(control.command);
        connect(button, &QAbstractButton::clicked, this,
            [this, command] { change([command](TilingStrip& strip) { strip.act(command); }); });
        bar->addWidget(button);
        buttons_.append(button);
    }
    bar->addStretch(1);
    auto* reset = new PlainButton(this);
    reset->setSymbol(QStringLiteral("arrow.counterclockwise"));
    reset->setSymbolSize(14);
    reset->setToolTip(QStringLiteral("Demo zurücksetzen"));
    reset->setAccessibleName(QStringLiteral("Demo zurücksetzen"));
    reset->setFocusPolicy(Qt::NoFocus);
    connect(reset, &QAbstractButton::clicked, this,
        [this] { change([](TilingStrip& strip) { strip = TilingStrip::sample(); }); });
    bar->addWidget(reset);
    reset_ = reset;
    column->addLayout(bar);
    layoutTiles(false);
}

bool TilingPreview::demoFocus() const
{
    return area_->hasFocus();
}

TilingTile* TilingPreview::tile(int number) const
{
    if (number < 0 || number >= tiles_.size() || tiles_[number]->isHidden())
        return nullptr;
    return tiles_[number];
}

bool TilingPreview::animating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void TilingPreview::clicked(int number)
{
    area_->setFocus(Qt::MouseFocusReason);
    change([number](TilingStrip& strip) {
        const std::optional<int> column = strip.column(number);
        if (!column)
            return;
        strip.columns[*column].last = number;
        strip.focus = number;
    });
}

bool TilingPreview::key(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // ⌘ is Ctrl here: such keys belong to the page.
    if (modifiers.testFlag(Qt::ControlModifier))
        return false;
    QString direction;
    switch (key) {
    case Qt::Key_Left:
        direction = QStringLiteral("left");
        break;
    case Qt::Key_Right:
        direction = QStringLiteral("right");
        break;
    case Qt::Key_Up:
        direction = QStringLiteral("up");
        break;
    case Qt::Key_Down:
        direction = QStringLiteral("down");
        break;
    default:
        break;
    }
    if (!direction.isEmpty()) {
        QString command = QStringLiteral("focus ") + direction;
        // ⌃ is Meta here.
        if (modifiers.testFlag(Qt::ShiftModifier))
            command = (modifiers.testFlag(Qt::MetaModifier) ? QStringLiteral("move-column ") : QStringLiteral("move "))
                + direction;
        change([command](TilingStrip& strip) { strip.act(command); });
        return true;
    }
    const QString letter = text.toLower();
    if (letter == QLatin1String("t") || letter == QLatin1String(".") || letter == QLatin1String("f")) {
        const QString command = letter == QLatin1String("t") ? QStringLiteral("toggle-column-tabbed")
            : letter == QLatin1String(".")                   ? QStringLiteral("cycle-size forward")
                                                             : QStringLiteral("toggle-container-full-primary-span");
        change([command](TilingStrip& strip) { strip.act(command); });
        return true;
    }
    if (letter == QLatin1String("w") && strip_.focus) {
        const qint64 focus = *strip_.focus;
        change([focus](TilingStrip& strip) { strip.remove(focus); });
        return true;
    }
    if (letter == QLatin1String("n")) {
        for (int i = 0; i < names().size(); ++i) {
            if (strip_.holds(i))
                continue;
            change([i](TilingStrip& strip) { strip.add(i); });
            return true;
        }
    }
    return false;
}

void TilingPreview::change(const std::function<void(TilingStrip&)>& edit)
{
    edit(strip_);
    layoutTiles(!reduceMotion_);
}

void TilingPreview::layoutTiles(bool animated)
{
    const QRectF inside = QRectF(area_->rect()).adjusted(areaInset, areaInset, -areaInset, -areaInset);
    const TilingFrames frames
        = inside.width() > 0 && inside.height() > 0 ? strip_.frames(inside, tileGap) : TilingFrames();
    if (animation_)
        animation_->stop();
    QList<Glide> glides;
    for (TilingTile* tile : tiles_) {
        tile->setActive(strip_.focus == tile->number());
        const auto frame = frames.constFind(tile->number());
        if (frame == frames.cend()) {
            tile->hide();
            continue;
        }
        const QRect target = frame->toRect();
        if (animated && tile->isVisible() && tile->geometry() != target)
            glides.append({ tile, tile->geometry(), target });
        else
            tile->setGeometry(target);
        tile->show();
    }
    if (glides.isEmpty())
        return;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(int(glide * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [glides](const QVariant& value) {
        const double t = value.toDouble();
        for (const Glide& g : glides) {
            const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
            g.tile->setGeometry(QRect(mix(g.from.x(), g.to.x()), mix(g.from.y(), g.to.y()),
                mix(g.from.width(), g.to.width()), mix(g.from.height(), g.to.height())));
        }
    });
    connect(animation, &QAbstractAnimation::finished, this, [glides] {
        for (const Glide& g : glides)
            g.tile->setGeometry(g.to);
    });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
