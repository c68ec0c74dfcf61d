#include "panel/views/Notices.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/PanelPrefs.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/SettingsForm.h"
#include "panel/views/Symbols.h"
#include "panel/views/Theme.h"
#include "plugins/Plugins.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace {
void restack()
{
    appShell().stack();
}

// The small screen the corner buttons sit on.
class ScreenSketch : public QWidget {
public:
    explicit ScreenSketch(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(156, 94);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = Theme::continuous(frame, 12);
        painter.fillPath(shape, Theme::faded(Theme::dvAccent(), 0.08));
        painter.setPen(QPen(Theme::faded(Theme::secondary(), 0.30), 1));
        painter.drawPath(shape);
        const QPixmap symbol = Symbols::pixmap(QStringLiteral("display"), 22, Theme::secondary(), devicePixelRatioF());
        const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        painter.drawPixmap(
            QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size), symbol, QRectF(symbol.rect()));
    }
};
} // namespace

Notices::Notices(Model& model, QWidget* parent)
    : QWidget(parent)
    , m_(model)
{
    QVBoxLayout* column = pageColumn(this);

    auto* place = new FormSection(QStringLiteral("Position auf dem Schreibtisch"), this);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 4);
    rowLayout->setSpacing(24);

    auto* sketch = new ScreenSketch(row);
    auto* grid = new QGridLayout(sketch);
    grid->setContentsMargins(9, 9, 9, 9);
    // A corner's key is its row letter ("t", "b") and its column letter ("l", "r").
    for (const auto& [name, key] : PanelPrefs::toastCorner.form.choices) {
        auto* button = new PlainButton(sketch);
        button->setFrame(QSize(42, 15));
        button->setObjectName(key);
        button->setAccessibleName(name);
        connect(button, &QAbstractButton::clicked, this, [corner = key] {
            PanelPrefs::toastCorner.set(corner);
            restack();
        });
        grid->addWidget(button, key[0] == 't' ? 0 : 2, key[1] == 'l' ? 0 : 2,
            (key[0] == 't' ? Qt::AlignTop : Qt::AlignBottom) | (key[1] == 'l' ? Qt::AlignLeft : Qt::AlignRight));
        corners_.append(button);
    }
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    rowLayout->addWidget(sketch);

    auto* controls = new QWidget(row);
    auto* controlColumn = new QVBoxLayout(controls);
    controlColumn->setContentsMargins(0, 0, 0, 0);
    controlColumn->setSpacing(9);
    auto* screen = boundPicker(PanelPrefs::toastPrimary, restack);
    screen->setObjectName(QStringLiteral("toastPrimary"));
    controlColumn->addWidget(formRow(PanelPrefs::toastPrimary, screen));
    auto* duration = boundPicker(PanelPrefs::toastSeconds);
    duration->setObjectName(QStringLiteral("toastSeconds"));
    controlColumn->addWidget(formRow(PanelPrefs::toastSeconds, duration));
    auto* test = new QPushButton(QStringLiteral("Hinweis testen"), controls);
    test->setObjectName(QStringLiteral("testToast"));
    test->setAutoDefault(false);
    connect(test, &QPushButton::clicked, this,
        [] { appShell().toast(QStringLiteral("Delvane"), QStringLiteral("Hier erscheinen deine Hinweise.")); });
    controlColumn->addWidget(test, 0, Qt::AlignLeft);
    rowLayout->addWidget(controls, 1);
    place->add(row);
    column->addWidget(place);

    auto* shown = new FormSection(QStringLiteral("Hinweise anzeigen"), this);
    if (plugins().enabled(QStringLiteral("quarn")))
        if (QWidget* quarn = EmbeddedViews::makeIfProvided(Views::quarnNoticeSettings, m_, QString(), shown))
            shown->add(quarn);
    shown->add(boundToggle(PanelPrefs::jobsMute));
    shown->add(
        captionText(QStringLiteral("Hinweise und Dock-Vorschauen können bei einer Bildschirmfreigabe sichtbar sein.")));
    column->addWidget(shown);
    column->addStretch(1);

    showCorner();
    connect(&pref(), &Defaults::changed, this, [this](const QString& key) {
        if (key == PanelPrefs::toastCorner.key)
            showCorner();
    });
}

QAbstractButton* Notices::cornerButton(const QString& key) const
{
    for (QAbstractButton* button : corners_)
        if (button->objectName() == key)
            return button;
    return nullptr;
}

void Notices::showCorner()
{
    const QString corner = PanelPrefs::toastCorner.value();
    for (QAbstractButton* button : corners_) {
        auto* face = static_cast<PlainButton*>(button);
        const bool on = button->objectName() == corner;
        face->setCheckable(true);
        face->setChecked(on);
        face->setFill(Fill::capsule(on ? Theme::dvAccent() : Theme::faded(Theme::secondary(), 0.32)));
        face->setSymbol(on ? QStringLiteral("checkmark") : QString());
        face->setFont(Theme::font(9, QFont::Bold));
        face->setColours(palette().color(QPalette::Window), palette().color(QPalette::Window));
    }
}
