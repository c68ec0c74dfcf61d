#include "tiling/internal/TilingBar.h"

#include "panel/views/Controls.h"
#include "panel/views/Symbols.h"
#include "panel/views/Theme.h"
#include "platform/Workspace.h"
#include "tiling/TilingSession.h"
#include "tiling/internal/TilingLook.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

using tiling::DrawnButton;

namespace {
constexpr int rowPadding = 9;
constexpr int rowSpacing = 3;

// The glass capsule the controls sit on.
Plate* capsulePlate(QWidget* parent)
{
    auto* plate = new Plate(Fill::capsule(Ink::material(0.92)), parent);
    plate->setOutline(Ink::primary(0.12));
    return plate;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 14);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::primary(0.2));
    line->setPalette(palette);
    return line;
}

QString windowName(const TilingWindow& window)
{
    if (!window.info.title.isEmpty())
        return window.info.title;
    return window.app.name.isEmpty() ? QStringLiteral("App") : window.app.name;
}
} // namespace

const QList<TilingBar::LayoutButton>& TilingBar::layoutButtons()
{
    static const QList<LayoutButton> buttons {
        { TilingDesktop::Layout::columns, "Spalten", "rectangle.split.3x1", "set-workspace-layout niri" },
        { TilingDesktop::Layout::rows, "Zeilen", "rectangle.split.1x2", "set-workspace-layout rows" },
        { TilingDesktop::Layout::split, "Geteilt", "rectangle.split.2x2", "set-workspace-layout dwindle" },
    };
    return buttons;
}

TilingBar::TilingBar(
    const TilingDesktop& layout, TilingSession& owner, int screen, const QList<qint64>& tabs, QWidget* parent)
    : QWidget(parent)
    , layout_(layout)
    , owner_(owner)
    , screen_(screen)
    , capsule_(capsulePlate(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(capsule_);
    row->setContentsMargins(rowPadding, 0, rowPadding, 0);
    row->setSpacing(rowSpacing);
    row->setAlignment(Qt::AlignVCenter);
    addWorkspaces();
    addTabs(tabs);
    row->addWidget(divider(capsule_), 0, Qt::AlignVCenter);
    addLayouts();
    row->addWidget(divider(capsule_), 0, Qt::AlignVCenter);
    addOverview();
    capsule_->setFixedSize(row->sizeHint().width(), 32);
    setMinimumHeight(32);
}

void TilingBar::perform(const QString& command)
{
    // The bar may go with the pass the command starts: take what it needs first.
    TilingSession& session = owner_;
    session.screen = screen_;
    session.perform(command);
}

void TilingBar::addWorkspaces()
{
    for (int i = 0; i < TilingDesktop::workspaceCount; ++i) {
        const int count = i < layout_.spaces.size() ? int(layout_.spaces[i].ids().size()) : 0;
        const bool current = i == layout_.index;
        auto* button = new DrawnButton(
            QSize(26, 24),
            [i, count, current](QPainter& p, const QRectF& r, const DrawnButton&) {
                if (current)
                    p.fillPath(Theme::capsule(r), Theme::dvAccent());
                const QColor ink = current ? QColor(Qt::white) : Theme::primary();
                p.setPen(ink);
                p.setFont(Theme::font(12, QFont::DemiBold));
                // Number and dot as one stack with 1 point between them.
                const QFontMetricsF metrics(p.font());
                const double stack = metrics.height() + 1 + 3;
                const double top = r.center().y() - stack / 2;
                p.drawText(QRectF(r.left(), top, r.width(), metrics.height()), Qt::AlignCenter, workspaceLabel(i));
                if (count > 0) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(Theme::primary());
                    p.drawEllipse(QRectF(r.center().x() - 1.5, top + metrics.height() + 1, 3, 3));
                }
            },
            capsule_);
        describe(button, i, count);
        button->setCheckable(true);
        button->setChecked(current);
        button->setProperty("dot", count > 0);
        QPointer<DrawnButton> self(button);
        connect(button, &QAbstractButton::clicked, this, [this, i, self] {
            const bool shift = self && self->modifiers().testFlag(Qt::ShiftModifier);
            perform((shift ? QStringLiteral("move-to-workspace ") : QStringLiteral("switch-workspace "))
                + QString::number(i + 1));
        });
        capsule_->layout()->addWidget(button);
        workspaces_.append(button);
    }
}

void TilingBar::describe(QAbstractButton* button, int index, int count)
{
    button->setToolTip(plainToolTip(
        QStringLiteral("Bereich %1 · %2 Fenster · ⇧-Klick nimmt das aktuelle Fenster mit").arg(index + 1).arg(count)));
    button->setAccessibleName(QStringLiteral("Arbeitsbereich %1, %2 Fenster").arg(index + 1).arg(count));
}

bool TilingBar::showCounts(const QList<int>& counts)
{
    if (counts.size() != workspaces_.size())
        return false;
    for (int i = 0; i < counts.size(); ++i)
        if ((counts[i] > 0) != workspaces_[i]->property("dot").toBool())
            return false;
    for (int i = 0; i < counts.size(); ++i)
        describe(workspaces_[i], i, counts[i]);
    return true;
}

void TilingBar::addTabs(const QList<qint64>& tabs)
{
    const std::optional<qint64> focus = layout_.strip().focus;
    for (qint64 id : tabs) {
        const auto window = owner_.windows.value(id);
        if (!window)
            continue;
        const QImage icon = window->app.bundlePath.isEmpty() ? QImage() : workspace().icon(window->app.bundlePath, 40);
        if (icon.isNull())
            continue;
        const bool focused = focus == id;
        auto* button = new DrawnButton(
            QSize(24, 24),
            [icon, focused](QPainter& p, const QRectF& r, const DrawnButton&) {
                if (focused)
                    p.fillPath(Theme::continuous(r, 6), tiling::cyan(0.35));
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(r.adjusted(2, 2, -2, -2), icon);
            },
            capsule_);
        button->setAccessibleName(windowName(*window));
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            TilingSession& session = owner_;
            session.jump(id, false);
        });
        capsule_->layout()->addWidget(button);
        tabs_.append(button);
    }
}

void TilingBar::addLayouts()
{
    const TilingDesktop::Layout current = layout_.layout();
    for (const LayoutButton& entry : layoutButtons()) {
        const bool selected = entry.layout == current;
        const QString symbol = QString::fromUtf8(entry.symbol);
        auto* button = new DrawnButton(
            QSize(26, 24),
            [symbol, selected](QPainter& p, const QRectF& r, const DrawnButton& b) {
                if (selected)
                    p.fillPath(Theme::capsule(r), Theme::primary(0.15));
                const QPixmap image = Symbols::pixmap(symbol, 13, Theme::primary(), b.devicePixelRatioF());
                const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
                p.drawPixmap(QRectF(r.center() - QPointF(size.width() / 2, size.height() / 2), size), image,
                    QRectF(image.rect()));
            },
            capsule_);
        const QString label = QString::fromUtf8(entry.label);
        button->setToolTip(label);
        button->setAccessibleName(label);
        button->setCheckable(true);
        button->setChecked(selected);
        const QString command = QString::fromUtf8(entry.command);
        connect(button, &QAbstractButton::clicked, this, [this, command] { perform(command); });
        capsule_->layout()->addWidget(button);
        layouts_.append(button);
    }
}

void TilingBar::addOverview()
{
    auto* button = new DrawnButton(
        QSize(25, 24),
        [](QPainter& p, const QRectF& r, const DrawnButton& b) {
            const QPixmap image
                = Symbols::pixmap(QStringLiteral("square.grid.2x2"), 13, Theme::primary(), b.devicePixelRatioF());
            const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
            p.drawPixmap(
                QRectF(r.center() - QPointF(size.width() / 2, size.height() / 2), size), image, QRectF(image.rect()));
        },
        capsule_);
    button->setToolTip(QStringLiteral("Fensterübersicht"));
    button->setAccessibleName(QStringLiteral("Fensterübersicht"));
    connect(button, &QAbstractButton::clicked, this, [this] { perform(QStringLiteral("toggle-overview")); });
    capsule_->layout()->addWidget(button);
    overview_ = button;
}

void TilingBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    capsule_->move((width() - capsule_->width()) / 2, (height() - capsule_->height()) / 2);
}

WorkspaceHost::WorkspaceHost(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void WorkspaceHost::setRootView(TilingBar* bar)
{
    if (bar_ == bar)
        return;
    // The old bar may be the sender of the click that led here: it goes later.
    if (bar_) {
        bar_->hide();
        bar_->deleteLater();
    }
    bar_ = bar;
    if (bar_) {
        bar_->setParent(this);
        bar_->setGeometry(rect());
        bar_->show();
    }
}

void WorkspaceHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (bar_)
        bar_->setGeometry(rect());
}
