#include "agents/internal/ConversationFeed.h"

#include "agents/internal/ConversationView.h"
#include "agents/internal/TextView.h"
#include "agents/internal/TranscriptViews.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPointer>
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
    addPiece(false);
}

TextView* AnswerEntry::addPiece(bool deferred)
{
    auto* piece = new TextView(this);
    piece->setDeferred(deferred);
    piece->setTextFont(Theme::font(15));
    piece->setLineSpacing(3);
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
    column_->addWidget(piece);
    pieces_.append(piece);
    return piece;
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
    if (text.size() <= longAnswer && pieces_.size() == 1) {
        pieces_.first()->setStyled(styled);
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
    // An answer that is long from the start is laid out only in view from its first piece on.
    if (pieces_.size() == 1)
        pieces_.first()->setDeferred(true);
    const qsizetype count = cuts_.size() + 1;
    while (pieces_.size() < count)
        addPiece(true);
    while (pieces_.size() > count)
        delete pieces_.takeLast();
    for (qsizetype i = kept; i < cuts_.size(); ++i)
        pieces_[i]->setStyled(slice(styled, cuts_[i].from, cuts_[i].to));
    pieces_.last()->setStyled(slice(styled, start, text.size()));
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
            if (!answer)
                entry = answer = new AnswerEntry(conversation.title, m_, column_);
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

void ConversationFeed::scrollToEnd()
{
    pinned_ = true;
    // The column takes its height at the width it has: sized to its hint it would
    // go as wide as a long text's hint and back, laying every answer out twice.
    if (column_) {
        const int width = viewport()->width();
        column_->resize(width, std::max(viewport()->height(), column_->heightForWidth(width)));
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool ConversationFeed::atEnd() const
{
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() == bar->maximum();
}
