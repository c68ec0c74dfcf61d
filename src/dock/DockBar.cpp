/*
 * Builds the pinned bar and keeps it in step with the launcher's model. Input in the field goes
 * through the search box's handler, and the model's updated signal leads back into
 * DockBar::updateFromModel, which sets the row's measures and then refreshes DockInput. Opening
 * and unpinning are passed to the PinController, which DockField and DockBar hold through guarded
 * pointers, so it may be absent or go away first. The model is held by plain reference and must
 * outlive the widgets.
 */
#include "dock/DockBar.h"

#include "dock/PinController.h"
#include "dock/ShelfController.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/SearchBox.h"
#include "panel/views/Theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

DockField::DockField(PinController* pin, QWidget* parent)
    : QLineEdit(parent)
    , pin_(pin)
{
    setObjectName(QStringLiteral("DockField"));
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAccessibleName(QStringLiteral("Delvane-Suche"));
    // The field gives way first when the bar is narrow.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(20);
}

void DockField::mousePressEvent(QMouseEvent* event)
{
    // The launcher opens above the bar, and the press still places the caret.
    if (pin_)
        pin_->open();
    QLineEdit::mousePressEvent(event);
}

DockInput::DockInput(Model& model, PinController* pin, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    field_ = new DockField(pin, this);
    layout->addWidget(field_);
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* handler = new SearchBox::Handler(model, field_);
    handler->attach(field_);
    Theme::follow(field_, [field = field_] {
        field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        // The palette is copied, changed and set back, so roles other than these two keep their
        // colours.
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, Theme::primary());
        palette.setColor(QPalette::PlaceholderText, Theme::secondary());
        field->setPalette(palette);
    });
    // Lets the controller reach the field; a bar built without a controller skips this.
    if (pin)
        pin->field = field_;
    updateFromModel();
}

QString DockInput::placeholder(bool normal, const QString& route)
{
    if (normal && !route.isEmpty())
        return QStringLiteral("Filtern …");
    return QStringLiteral("Suchen oder /Befehl");
}

void DockInput::updateFromModel()
{
    const bool normal = model_.normal();
    // Off a plain page the field is shown empty, whatever query the model holds.
    const QString text = normal ? model_.query() : QString();
    // Only a text that differs is set, so typing keeps its caret.
    if (field_->text() != text)
        field_->setText(text);
    field_->setPlaceholderText(placeholder(normal, model_.route()));
    // A bar width of 229 gives 13 points, 230 gives 16. The comparison below avoids setting an
    // unchanged font on each update.
    const QFont font = Theme::font(fontSize(model_.barWidth()));
    if (field_->font() != font)
        field_->setFont(font);
}

namespace {

PlainButton* barButton(const QString& symbol, const Ink& colour, QWidget* parent)
{
    auto* button = new PlainButton(parent);
    button->setLabel(QString(), symbol);
    button->setSymbolSize(15);
    button->setColours(colour, colour);
    // A click must not take the keyboard focus away from the text field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

DockBar::DockBar(Model& model, PinController* pin, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , pin_(pin)
{
    setObjectName(QStringLiteral("DockBarView"));
    setAttribute(Qt::WA_TranslucentBackground);
    row_ = new QHBoxLayout(this);
    row_->setAlignment(Qt::AlignVCenter);

    search_ = barButton(QStringLiteral("magnifyingglass"), Ink::primary(), this);
    search_->setAccessibleName(QStringLiteral("Suchen"));
    connect(search_, &QAbstractButton::clicked, this, [this] {
        if (pin_)
            pin_->open();
    });
    input_ = new DockInput(model, pin, this);
    clear_ = barButton(QStringLiteral("xmark.circle.fill"), Ink::secondary(), this);
    clear_->setAccessibleName(QStringLiteral("Löschen"));
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        // Query and selection are reset before the shelf and the search are called, so both meet
        // the empty query and the first row. The focus is handed back last.
        model_.query = QString();
        model_.selected = 0;
        if (ShelfController* shelf = appShell().shelf())
            shelf->updateQuery();
        model_.search();
        appShell().focus();
    });
    unpin_ = barButton(QStringLiteral("pin.fill"), Ink::primary(), this);
    unpin_->setFrame(QSize(22, 22));
    unpin_->setToolTip(plainToolTip(QStringLiteral("Vom Dock lösen")));
    unpin_->setAccessibleName(QStringLiteral("Vom Dock lösen"));
    connect(unpin_, &QAbstractButton::clicked, this, [this] {
        if (pin_)
            pin_->toggle();
    });

    row_->addWidget(search_, 0, Qt::AlignVCenter);
    // The stretch of 1 gives the input the spare width; the buttons keep their own size.
    row_->addWidget(input_, 1, Qt::AlignVCenter);
    row_->addWidget(clear_, 0, Qt::AlignVCenter);
    row_->addWidget(unpin_, 0, Qt::AlignVCenter);

    connect(&model, &Model::updated, this, &DockBar::updateFromModel);
    // The signal reports later changes only, so the first state is fetched by hand.
    updateFromModel();
}

void DockBar::updateFromModel()
{
    const double width = model_.barWidth();
    // Both measures switch at 220: a width of 219 gives a spacing of 5 and a padding of 7, 220
    // gives 10 and 15.
    row_->setSpacing(spacing(width));
    row_->setContentsMargins(padding(width), 0, padding(width), 0);
    // A hidden button takes no room in the layout, so the input grows into its place.
    clear_->setVisible(!model_.query().isEmpty() && model_.normal());
    input_->updateFromModel();
}

void DockBar::paintEvent(QPaintEvent*)
{
    // The plate: a rounded rectangle of the bar's height, material with a faint outline.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the plate's edge and reaches 0.325 beyond it; the inset of 0.5
    // keeps it inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The corner radius follows the height: a bar 50 high gets 13.
    const QPainterPath plate = Theme::continuous(area, 0.26 * height());
    painter.fillPath(plate, Theme::material());
    QPen outline(Theme::primary(0.19), 0.65);
    outline.setMiterLimit(10);
    painter.strokePath(plate, outline);
}
