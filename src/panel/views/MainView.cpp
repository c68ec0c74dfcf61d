#include "panel/views/MainView.h"

#include "panel/Model.h"
#include "shell/App.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

MainView::MainView(Model& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("mainView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setPlaceholderText(QStringLiteral("Suchen oder /Befehl"));
    field_->setFrame(false);
    QFont font = field_->font();
    font.setPointSizeF(20);
    field_->setFont(font);
    layout->addWidget(field_);
    layout->addStretch();
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.query = text; });
    connect(&model_, &Model::changed, this, [this] {
        if (field_->text() != model_.query())
            field_->setText(model_.query());
    });
    if (app)
        app->search = field_;
}

void MainView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 28, 28);
    painter.fillPath(shape, palette().color(QPalette::Window));
}
