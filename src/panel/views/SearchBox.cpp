#include "panel/views/SearchBox.h"

#include "panel/Model.h"
#include "panel/views/Theme.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>

void SearchBox::Handler::controlTextDidChange(QObject* sender)
{
    auto* field = qobject_cast<QLineEdit*>(sender);
    if (!field)
        return;
    model.query = field->text();
}

void SearchBox::Handler::attach(QLineEdit* field)
{
    // textEdited comes only from the user's edits, never from setText, so a
    // redraw that copies the model's query in does not come back here.
    QObject::connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
}

QString SearchBox::placeholder(const QString& route)
{
    if (route.isEmpty())
        return QStringLiteral("Suchen, /Befehl, @Agent oder ?Frage");
    if (route == QStringLiteral("Schnellaktionen"))
        return QStringLiteral("Aktionen durchsuchen …");
    return QStringLiteral("Filtern …");
}

SearchBox::SearchBox(Model& model, QWidget* parent)
    : QLineEdit(parent)
    , model_(model)
    , handler_(model, this)
{
    setObjectName(QStringLiteral("search"));
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(Theme::font(18));
    Theme::follow(this, [this] {
        QPalette colours = palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Text, Theme::primary());
        colours.setColor(QPalette::PlaceholderText, Theme::tertiary());
        setPalette(colours);
    });
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // Low resistance: the field gives up width before the buttons beside it do.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(40);
    // A file dropped here belongs to the panel (it opens a chat or the file tools),
    // never into the query as the text of its address.
    setAcceptDrops(false);
    handler_.attach(this);
    updateFromModel();
}

void SearchBox::updateFromModel()
{
    if (text() != model_.query())
        setText(model_.query());
    const QString hint = placeholder(model_.route());
    if (hint_ != hint) {
        hint_ = hint;
        // Screen readers read the hint as the field's description, as they read
        // QLineEdit's placeholder.
        setAccessibleDescription(hint);
        if (text().isEmpty())
            update();
    }
}

QRectF SearchBox::textArea() const
{
    // QLineEdit keeps two pixels free on either side of its text.
    const QMargins margins = textMargins();
    return QRectF(contentsRect()).adjusted(margins.left() + 2, margins.top(), -margins.right() - 2, -margins.bottom());
}

QString SearchBox::shownText() const
{
    if (hasFocus())
        return text();
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textArea().width());
}

void SearchBox::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        if (text().isEmpty() && !composing_ && !hint_.isEmpty()) {
            // The hint first: the caret goes over it.
            QPainter painter(this);
            const QRectF area = textArea();
            const int width = int(area.width());
            if (!hintShaped_ || hintShaped_->width != width || hintShaped_->text != hint_) {
                // Cut as QLineEdit cuts it, laid out once.
                const QFontMetrics metrics(font());
                auto layout = std::make_unique<QTextLayout>(metrics.elidedText(hint_, Qt::ElideRight, width), font());
                layout->setCacheEnabled(true);
                layout->beginLayout();
                layout->createLine().setLineWidth(width);
                layout->endLayout();
                // QLineEdit's line is as high as the font, or as the whole hint's box.
                const int line = std::max(metrics.boundingRect(hint_).height(), metrics.height());
                hintShaped_ = ShapedHint { hint_, width, line, std::move(layout) };
            }
            // Where QLineEdit draws its placeholder: two pixels in, centred in its
            // line, which is centred in the field.
            const int line = hintShaped_->line;
            const int lineTop = int(area.top()) + (int(area.height()) - line + 1) / 2;
            const QTextLine shaped = hintShaped_->layout->lineAt(0);
            const qreal top = lineTop + (line - shaped.ascent() - shaped.descent()) / 2;
            painter.setPen(palette().color(QPalette::PlaceholderText));
            hintShaped_->layout->draw(&painter, QPointF(area.left(), top));
        }
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void SearchBox::inputMethodEvent(QInputMethodEvent* event)
{
    const bool composing = !event->preeditString().isEmpty();
    if (composing != composing_) {
        composing_ = composing;
        update();
    }
    QLineEdit::inputMethodEvent(event);
}

void SearchBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        hintShaped_.reset();
    QLineEdit::changeEvent(event);
}

bool SearchBox::focusNextPrevChild(bool next)
{
    Q_UNUSED(next)
    if (!isVisible())
        clearFocus();
    return true;
}
