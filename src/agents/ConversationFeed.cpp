#include "agents/internal/ConversationFeed.h"

#include "agents/internal/ConversationView.h"
#include "agents/internal/TextView.h"
#include "agents/internal/TranscriptViews.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The empty state of a CLI conversation without lines.
QWidget* makeEmptyState(QWidget* parent)
{
    auto* group = new QWidget(parent);
    group->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 52, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SymbolView(QStringLiteral("sparkles"), 33, Ink::accent(), group), 0, Qt::AlignHCenter);
    QFont heading = Theme::title2();
    heading.setWeight(QFont::DemiBold);
    auto* title = new LineLabel(QStringLiteral("Was möchtest du klären?"), heading, Ink::primary(), group);
    title->setObjectName(QStringLiteral("emptyHeading"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = new LineLabel(
        QStringLiteral("Schreibe eine Frage oder ziehe eine Datei hierher."), Theme::font(13), Ink::secondary(), group);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    return group;
}

// A link of an answer: web pages through the model (which hides the panel first),
// mail addresses through the workspace. Only clickable links get here.
void openLink(Model& model, const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0) {
        appShell().hide();
        workspace().openUrl(url);
        return;
    }
    model.openWebLink(url);
}

} // namespace

AnswerPieces::AnswerPieces(MakeView make, const QFont& font, double spacing, QWidget* parent)
    : QWidget(parent)
    , make_(std::move(make))
    , metrics_(font)
    , spacing_(spacing)
{
    setObjectName(QStringLiteral("AnswerPieces"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AnswerPieces::setPieces(const QList<StyledText>& pieces, qsizetype from)
{
    while (views_.size() > pieces.size())
        delete views_.takeLast();
    pieces_.resize(pieces.size());
    views_.resize(pieces.size());
    for (qsizetype i = std::min(from, pieces.size()); i < pieces.size(); ++i) {
        if (pieces_[i].text == pieces[i] && (views_[i] || !pieces_[i].paragraphs.isEmpty()))
            continue;
        pieces_[i].text = pieces[i];
        pieces_[i].widths[0] = pieces_[i].widths[1] = -1;
        if (views_[i]) {
            views_[i]->setStyled(pieces[i]);
            pieces_[i].paragraphs.clear();
        } else {
            pieces_[i].paragraphs = TextView::paragraphsOf(pieces[i]);
        }
        if (allMade_)
            made(i);
    }
    totals_.clear();
    place();
    updateGeometry();
}

TextView* AnswerPieces::made(qsizetype i)
{
    if (!views_[i]) {
        TextView* view = make_(this);
        view->setDeferred(true);
        view->setStyled(pieces_[i].text);
        view->hide();
        views_[i] = view;
        pieces_[i].paragraphs.clear();
    }
    return views_[i];
}

TextView* AnswerPieces::view(qsizetype i)
{
    return i >= 0 && i < views_.size() ? made(i) : nullptr;
}

const QList<TextView*>& AnswerPieces::views()
{
    allMade_ = true;
    for (qsizetype i = 0; i < views_.size(); ++i)
        made(i);
    return views_;
}

int AnswerPieces::heightOf(qsizetype i, int width) const
{
    // A view answers for its piece: laid out, or guessed from the same paragraphs.
    if (const TextView* view = views_[i])
        return view->heightForWidth(width);
    // Layouts ask at the width given and at the one before: two are kept.
    const Piece& piece = pieces_[i];
    for (int slot = 0; slot < 2; ++slot)
        if (piece.widths[slot] == width)
            return piece.guesses[slot];
    piece.widths[1] = std::exchange(piece.widths[0], width);
    piece.guesses[1]
        = std::exchange(piece.guesses[0], TextView::estimateHeight(piece.paragraphs, metrics_, spacing_, width));
    return piece.guesses[0];
}

int AnswerPieces::heightForWidth(int width) const
{
    if (const auto known = totals_.constFind(width); known != totals_.cend())
        return *known;
    int height = 0;
    for (qsizetype i = 0; i < pieces_.size(); ++i)
        height += heightOf(i, width);
    totals_.insert(width, height);
    return height;
}

QSize AnswerPieces::sizeHint() const
{
    // Never wider than the feed makes it; the height at the width it has.
    const int width = this->width() > 0 ? this->width() : 400;
    return { width, heightForWidth(width) };
}

QSize AnswerPieces::minimumSizeHint() const
{
    return { 40, 0 };
}

void AnswerPieces::place()
{
    const int width = this->width();
    if (width <= 0)
        return;
    int y = 0;
    for (qsizetype i = 0; i < pieces_.size(); ++i) {
        const int height = heightOf(i, width);
        if (TextView* view = views_[i]) {
            const bool near = view->written() && y < nearBottom_ && y + height > nearTop_;
            if (near || view->isVisible() || view->hasFocus())
                view->setGeometry(0, y, width, height);
            view->setVisible(near || view->hasFocus());
        }
        y += height;
    }
}

int AnswerPieces::reveal(int top, int bottom, int anchor)
{
    nearTop_ = top;
    nearBottom_ = bottom;
    const int width = this->width();
    if (width <= 0)
        return 0;
    int grown = 0;
    bool changed = false;
    int y = 0;
    for (qsizetype i = 0; i < pieces_.size(); ++i) {
        int height = heightOf(i, width);
        if (y < bottom && y + height > top && !(views_[i] && views_[i]->written())) {
            TextView* view = made(i);
            // Shown at its width first, so that the text is laid out once, at that width.
            view->setGeometry(0, y, width, height);
            view->show();
            view->setDeferred(false);
            const int real = view->heightForWidth(width);
            // Where the piece began before the pieces above it were laid out.
            if (y - grown < anchor)
                grown += real - height;
            changed = changed || real != height;
            height = real;
        }
        y += height;
    }
    if (changed)
        totals_.clear();
    place();
    if (changed)
        updateGeometry();
    return grown;
}

bool AnswerPieces::event(QEvent* event)
{
    // A view's height changed (its text, font or colours): the pieces move.
    if (event->type() == QEvent::LayoutRequest) {
        totals_.clear();
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void AnswerPieces::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
    if (event->size().width() != event->oldSize().width())
        Q_EMIT widthChanged();
}

AnswerEntry::AnswerEntry(const QString& title, Model& model, QWidget* parent)
    : QWidget(parent)
    , m_(model)
{
    setObjectName(QStringLiteral("AnswerEntry"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(4, 0, 4, 0);
    column_->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    header->addWidget(new SymbolView(QStringLiteral("sparkles"), 10, Ink::accent(), this));
    QFont caption = Theme::caption();
    caption.setWeight(QFont::DemiBold);
    title_ = new LineLabel(title, caption, Ink::accent(), this);
    header->addWidget(title_, 1);
    column_->addLayout(header);
    single_ = makeView(this);
    column_->addWidget(single_);
}

namespace {
constexpr double answerSpacing = 3;
QFont answerFont()
{
    return Theme::font(15);
}
} // namespace

TextView* AnswerEntry::makeView(QWidget* parent)
{
    auto* piece = new TextView(parent);
    piece->setTextFont(answerFont());
    piece->setLineSpacing(answerSpacing);
    QPointer<Model> weak(&m_);
    piece->onLink = [weak](const QUrl& url) {
        if (weak)
            openLink(*weak, url);
    };
    // Every piece's menu copies the whole answer: one action serves them all.
    if (!copy_) {
        copy_ = new QAction(QStringLiteral("Kopieren"), this);
        connect(copy_, &QAction::triggered, this, [this, weak] {
            if (weak)
                copyForAgentViews(*weak, raw_);
        });
    }
    piece->addAction(copy_);
    return piece;
}

TextView* AnswerEntry::body() const
{
    return long_ ? long_->view(0) : single_;
}

const QList<TextView*>& AnswerEntry::pieces() const
{
    if (long_)
        return long_->views();
    singleList_ = { single_ };
    return singleList_;
}

void AnswerEntry::apply(const QString& title, const Line& line)
{
    title_->setText(title);
    // The page redraws on every change of the model; only a changed answer is
    // parsed again.
    if (rendered_ && raw_ == line.text)
        return;
    raw_ = line.text;
    rendered_ = true;
    showPieces(ConversationView::render(line));
}

namespace {

// The runs of characters [from, to) of the text of `styled`.
StyledText slice(const StyledText& styled, qsizetype from, qsizetype to)
{
    StyledText part;
    qsizetype at = 0;
    for (const InlineSpan& span : styled) {
        const qsizetype end = at + span.text.size();
        if (end > from && at < to) {
            InlineSpan piece = span;
            const qsizetype first = std::max(from, at) - at;
            piece.text = span.text.mid(first, std::min(to, end) - at - first);
            part.append(piece);
        }
        at = end;
        if (at >= to)
            break;
    }
    return part;
}

} // namespace

namespace {

// How many characters at the start `a` and `b` show alike, in the same runs and styles.
qsizetype sharedStart(const StyledText& a, const StyledText& b)
{
    qsizetype shared = 0;
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        InlineSpan left = a[i];
        const QString text = left.text;
        left.text = b[i].text;
        if (!(left == b[i]))
            break; // another style
        if (text != b[i].text) {
            // Mostly the answer grew: then all of the shorter run is shared.
            const QString& other = b[i].text;
            if (other.startsWith(text))
                return shared + text.size();
            if (text.startsWith(other))
                return shared + other.size();
            const qsizetype limit = std::min(text.size(), other.size());
            qsizetype same = 0;
            while (same < limit && text[same] == other[same])
                ++same;
            return shared + same;
        }
        shared += text.size();
    }
    return shared;
}

} // namespace

void AnswerEntry::showPieces(const StyledText& styled)
{
    const QString text = InlineMarkdown::text(styled);
    if (text.size() <= longAnswer && !long_) {
        single_->setStyled(styled);
        shown_ = styled;
        cuts_.clear();
        return;
    }
    // Cut after about pieceSize characters at the next line end (the line end
    // itself is the step from one piece to the next). Where the text has none for
    // twice as long, it is cut hard. The cuts depend only on the text before
    // them, so that a growing answer keeps its earlier pieces: a cut stays while
    // the text that decided it is unchanged, and only the pieces after it are
    // written again.
    const qsizetype shared = sharedStart(shown_, styled);
    qsizetype kept = 0;
    while (kept < cuts_.size() && cuts_[kept].decided <= shared)
        ++kept;
    cuts_.resize(kept);
    qsizetype start = kept == 0 ? 0 : cuts_.last().to + (cuts_.last().hard ? 0 : 1);
    while (text.size() - start > pieceSize) {
        const qsizetype limit = std::min(text.size(), start + 2 * pieceSize);
        const qsizetype found
            = QStringView(text).mid(start + pieceSize, limit - start - pieceSize).indexOf(QLatin1Char('\n'));
        if (found >= 0) {
            const qsizetype newline = start + pieceSize + found;
            cuts_.append({ start, newline, newline + 1, false });
            start = newline + 1;
        } else if (limit == start + 2 * pieceSize) {
            cuts_.append({ start, start + pieceSize, limit, true });
            start += pieceSize;
        } else {
            break;
        }
    }
    if (!long_) {
        // Long now: pieces placed by hand in place of the one view, each made when
        // it comes near the view (the one view goes after this step: freeing its
        // laid-out text takes a while).
        long_
            = new AnswerPieces([this](QWidget* parent) { return makeView(parent); }, answerFont(), answerSpacing, this);
        delete column_->replaceWidget(single_, long_);
        single_->hide();
        std::exchange(single_, nullptr)->deleteLater();
        connect(long_, &AnswerPieces::widthChanged, this, &AnswerEntry::piecesResized);
        long_->show();
    }
    QList<StyledText> pieces;
    pieces.reserve(cuts_.size() + 1);
    for (qsizetype i = 0; i < cuts_.size(); ++i)
        pieces.append(i < kept ? StyledText() : slice(styled, cuts_[i].from, cuts_[i].to));
    pieces.append(slice(styled, start, text.size()));
    long_->setPieces(pieces, kept);
    shown_ = styled;
}

ConversationFeed::ConversationFeed(Model& model, QWidget* parent)
    : QScrollArea(parent)
    , m_(model)
{
    setObjectName(QStringLiteral("ConversationFeed"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (pinned_)
            verticalScrollBar()->setValue(max);
    });
    // The user moved the feed: it stays where they put it until the next change.
    connect(bar, &QScrollBar::actionTriggered, this, [this](int) { pinned_ = false; });
    connect(bar, &QScrollBar::sliderPressed, this, [this] { pinned_ = false; });
    connect(bar, &QScrollBar::valueChanged, this, [this] { reveal(); });
}

void ConversationFeed::reset(const QUuid& id)
{
    if (QWidget* old = takeWidget())
        old->deleteLater();
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("feedColumn"));
    column_->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(13);
    empty_ = nullptr;
    transcript_ = nullptr;
    byLine_.clear();
    order_.clear();
    end_ = new QWidget(column_);
    end_->setObjectName(QStringLiteral("end"));
    end_->setFixedHeight(1);
    layout_->addStretch(1);
    layout_->addWidget(end_);
    setWidget(column_);
    column_->setAutoFillBackground(false); // setWidget fills it; the plate shows through
    shown_ = id;
    lastText_.reset();
    terminal_.clear();
    raw_ = false;
    pinned_ = true;
}

void ConversationFeed::apply(const Conversation& conversation, bool rawTerminal)
{
    const bool fresh = shown_ != conversation.id;
    if (fresh)
        reset(conversation.id);
    if (conversation.agentID)
        showTerminal(conversation, rawTerminal);
    else
        showLines(conversation);

    const std::optional<QString> last
        = conversation.lines.isEmpty() ? std::nullopt : std::optional(conversation.lines.last().text);
    if (fresh || last != lastText_ || conversation.terminal != terminal_ || rawTerminal != raw_) {
        lastText_ = last;
        terminal_ = conversation.terminal;
        raw_ = rawTerminal;
        scrollToEnd();
    }
    reveal();
}

void ConversationFeed::showLines(const Conversation& conversation)
{
    const bool empty = conversation.lines.isEmpty();
    if (empty && !empty_) {
        empty_ = makeEmptyState(column_);
        layout_->insertWidget(0, empty_);
    } else if (!empty && empty_) {
        delete empty_;
        empty_ = nullptr;
    }

    QList<QUuid> order;
    QHash<QUuid, QWidget*> kept;
    for (const Line& line : conversation.lines) {
        order.append(line.id);
        QWidget* entry = byLine_.take(line.id);
        // A line does not change sides; should an id come back on the other side,
        // its entry is made again.
        if (entry && (qobject_cast<ChatPrompt*>(entry) != nullptr) != line.me) {
            delete entry;
            entry = nullptr;
        }
        if (line.me) {
            auto* prompt = qobject_cast<ChatPrompt*>(entry);
            if (!prompt)
                entry = prompt = new ChatPrompt(line.text, m_, column_);
            else
                prompt->setText(line.text);
        } else {
            auto* answer = qobject_cast<AnswerEntry*>(entry);
            if (!answer) {
                entry = answer = new AnswerEntry(conversation.title, m_, column_);
                connect(answer, &AnswerEntry::piecesResized, this, &ConversationFeed::revealSoon);
            }
            answer->apply(conversation.title, line);
        }
        kept.insert(line.id, entry);
    }
    qDeleteAll(byLine_); // the entries of removed lines
    byLine_ = kept;
    if (order != order_) {
        // Entries sit after the empty state (when shown) and before the stretch.
        const int first = empty_ ? 1 : 0;
        for (int i = 0; i < order.size(); ++i) {
            QWidget* entry = byLine_.value(order[i]);
            layout_->removeWidget(entry);
            layout_->insertWidget(first + i, entry);
            // Shown now, not once the layout gets to it: its size is set by the next
            // fit, and what is near the view is laid out before it is painted.
            entry->show();
        }
        order_ = order;
    }
}

void ConversationFeed::showTerminal(const Conversation& conversation, bool raw)
{
    if (!transcript_) {
        transcript_ = new QuarnTranscript(m_, column_);
        layout_->insertWidget(0, transcript_);
    }
    QuarnTranscript::Fields fields;
    fields.snapshot = conversation.terminal;
    for (const Line& line : conversation.lines)
        if (line.me)
            fields.sent.append(line.text);
    fields.raw = raw;
    fields.title = conversation.title;
    transcript_->apply(fields);
}

QList<QWidget*> ConversationFeed::entries() const
{
    QList<QWidget*> list;
    for (const QUuid& id : order_)
        list.append(byLine_.value(id));
    return list;
}

void ConversationFeed::fit()
{
    if (!column_)
        return;
    // The column takes its height at the width it has: sized to its hint it would
    // go as wide as a long text's hint and back, laying every answer out twice.
    const int width = viewport()->width();
    column_->resize(width, std::max(viewport()->height(), column_->heightForWidth(width)));
    layout_->activate();
}

void ConversationFeed::scrollToEnd()
{
    pinned_ = true;
    fit();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ConversationFeed::reveal()
{
    if (!column_ || revealing_)
        return;
    revealing_ = true;
    // A view's height ahead and behind: what scrolling by a page brings is laid out
    // before it shows, and a piece above the view that changes height on being laid
    // out does so out of sight, the view following it.
    QScrollBar* bar = verticalScrollBar();
    for (int round = 0; round < 8; ++round) {
        const int top = bar->value();
        const int page = viewport()->height();
        int grown = 0;
        bool changed = false;
        for (const QUuid& id : std::as_const(order_)) {
            auto* answer = qobject_cast<AnswerEntry*>(byLine_.value(id));
            AnswerPieces* pieces = answer ? answer->longText() : nullptr;
            if (!pieces)
                continue;
            const int y = pieces->mapTo(column_, QPoint(0, 0)).y();
            const int before = pieces->heightForWidth(pieces->width());
            grown += pieces->reveal(top - page - y, top + 2 * page - y, top - y);
            changed = changed || pieces->heightForWidth(pieces->width()) != before;
        }
        if (!changed)
            break;
        fit();
        bar->setValue(pinned_ ? bar->maximum() : top + grown);
    }
    revealing_ = false;
}

void ConversationFeed::revealSoon()
{
    if (revealDue_)
        return;
    revealDue_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            revealDue_ = false;
            reveal();
        },
        Qt::QueuedConnection);
}

void ConversationFeed::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    reveal();
}

bool ConversationFeed::atEnd() const
{
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() == bar->maximum();
}
