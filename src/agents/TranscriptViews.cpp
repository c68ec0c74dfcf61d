/*
 * Turns a terminal snapshot into a column of widgets. QuarnTranscript::apply() takes the fields,
 * and when they differ draw() throws the old content away and builds it anew: either the raw
 * snapshot in one monospaced view, or the parsed blocks as one TranscriptBlock each, with sent
 * prompts the snapshot does not show placed above them. A TranscriptBlock picks its content by
 * kind, using ChatPrompt for prompts and TranscriptChoices for numbered options. Texts end up in
 * TextViews, and the copy actions pass through copyForAgentViews().
 */
#include "agents/internal/TranscriptViews.h"

#include "agents/internal/TextView.h"
#include "base/TextFold.h"
#include "panel/Model.h"
#include "panel/views/Theme.h"

#include "panel/views/Controls.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The choice pattern of the transcript parser: a numbered line, optionally behind
// a selection marker.
const QRegularExpression& numbered()
{
    // White space must follow the dot or bracket: "❯ 2) Nein" and "12. Ja" match, while "2.5 GB"
    // and "100. Zeile" do not. The pattern is static, so it is built once and not for every line.
    static const QRegularExpression pattern(QStringLiteral("^(?:[›❯>]\\s*)?\\d{1,2}[.)]\\s+"));
    return pattern;
}

// Gaps of three or more white space characters, which options() reads as column gaps; one or two
// spaces stay as they are.
const QRegularExpression& whiteRuns()
{
    static const QRegularExpression pattern(QStringLiteral("\\s{3,}"));
    return pattern;
}

// The text goes in last because every other setter rebuilds the document: so far it is empty, and
// the text is written once, in its final font, colour and spacing.
TextView* selectable(const QString& text, const QFont& font, const Ink& colour, double spacing, QWidget* parent)
{
    auto* view = new TextView(parent);
    view->setTextFont(font);
    view->setColour(colour);
    view->setLineSpacing(spacing);
    view->setPlain(text);
    return view;
}

double pointsOf(const QFont& font);

// A symbol before a selectable caption.
QWidget* labelled(const QString& symbol, const QString& text, const QFont& font, const Ink& colour, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // Aligned to the top, so that the symbol stays beside the first line when the caption wraps.
    layout->addWidget(new SymbolView(symbol, pointsOf(font), colour, row), 0, Qt::AlignTop);
    layout->addWidget(selectable(text, font, colour, 0, row), 1);
    return row;
}

// The size of a font of the panel in points (they are set in pixels, one per point).
double pointsOf(const QFont& font)
{
    // Qt reports a pixel size of -1 for a font that was set in points; only then does the point
    // size answer.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

// The font is taken by value, so the caller's own keeps its weight.
QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

} // namespace

// The label has to exist before setText() runs at the end, which fills both it and the text kept
// for copying.
ChatPrompt::ChatPrompt(const QString& text, Model& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ChatPrompt"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The spacer expands and the bubble does not, so spare width gathers in front of a short
    // prompt instead of stretching its bubble.
    row->addSpacerItem(new QSpacerItem(54, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The bubble's shape: the accent faintly filled and outlined.
    auto* bubble = new Plate(Fill::rounded(16, Ink::accent(0.13)), this);
    bubble->setOutline(Ink::accent(0.12));
    box_ = bubble;
    auto* inside = new QHBoxLayout(box_);
    inside->setContentsMargins(14, 10, 14, 10);
    label_ = new TextView(box_);
    label_->setTextFont(Theme::font(14));
    label_->setLineSpacing(3);
    inside->addWidget(label_);
    // How high the bubble must be depends on where the prompt wraps, hence a height that follows
    // the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    box_->setSizePolicy(policy);
    row->addWidget(box_, 0, Qt::AlignVCenter);

    auto* copy = new QAction(QStringLiteral("Kopieren"), label_);
    QPointer<Model> weak(&model);
    // Reads text_ when triggered, so a prompt changed through setText() is copied in its current
    // form. The weak pointer turns null if the model goes first, and the click then does nothing.
    connect(copy, &QAction::triggered, label_, [this, weak] {
        if (weak)
            copyForAgentViews(*weak, text_);
    });
    label_->addAction(copy);
    setText(text);
}

// Keeps the text to copy and the text shown in step; changing the label alone would leave
// "Kopieren" with the old prompt.
void ChatPrompt::setText(const QString& text)
{
    text_ = text;
    label_->setPlain(text);
}

// Works in two passes: first wrapped lines are joined to the option they belong to, then each
// option loses its marker. "❯ 1. Ja", "2. Nein, und", "sag warum" become a selected "1. Ja" and an
// unselected "2. Nein, und sag warum". Empty text still gives one empty option.
QList<TranscriptOption> TranscriptChoices::options(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        // The first line opens an option even without a number, since there is none before it that
        // last() could extend.
        if (numbered().match(line).hasMatch() || lines.isEmpty())
            lines.append(line);
        else
            lines.last() += QStringLiteral(" ") + line;
    }
    QList<TranscriptOption> options;
    for (const QString& line : lines) {
        TranscriptOption option;
        // front() must not be called on an empty string; the null character used instead equals no
        // marker.
        const QChar first = line.isEmpty() ? QChar() : line.front();
        option.selected = first == u'›' || first == u'❯' || first == u'>';
        option.text = option.selected ? trimSpacesAndTabs(line.mid(1)) : line;
        // Comes after the marker is cut, so "1. Ja      Enter" reads "1. Ja   ·   Enter" with the
        // gap made visible.
        option.text.replace(whiteRuns(), QStringLiteral("   ·   "));
        options.append(option);
    }
    return options;
}

// Builds its rows once from the text and connects no clicks: the rows show the state of the
// terminal's menu, and another selection needs a new widget.
TranscriptChoices::TranscriptChoices(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TranscriptChoices"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* plate = new Plate(Fill::rounded(12, Ink::soft()), this);
    outer->addWidget(plate);
    auto* stack = new QVBoxLayout(plate);
    stack->setContentsMargins(3, 3, 3, 3);
    stack->setSpacing(1);
    for (const TranscriptOption& option : options(text)) {
        const bool on = option.selected;
        // Unselected rows get a plate too, only transparent, so every row has the same margins and
        // the texts line up.
        auto* row = new Plate(Fill::rounded(9, on ? Ink::accent(0.13) : Ink(Qt::transparent)), plate);
        row->setObjectName(QStringLiteral("choice"));
        row->setProperty("selected", on);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 7, 10, 7);
        layout->setSpacing(8);
        auto* mark = new SymbolView(on ? QStringLiteral("chevron.right.circle.fill") : QStringLiteral("circle"), 11,
            on ? Ink::accent() : Ink(Theme::faded(Theme::secondary(), 0.65)), row);
        // The selection otherwise shows only in symbol, colour and weight, which a screen reader
        // cannot tell.
        mark->setAccessibleName(on ? QStringLiteral("Im Terminal ausgewählt") : QStringLiteral("Option"));
        layout->addWidget(mark, 0, Qt::AlignTop);
        TextView* label
            = selectable(option.text, Theme::font(13, on ? QFont::DemiBold : QFont::Normal), Ink::primary(), 2, row);
        label->setObjectName(QStringLiteral("choiceText"));
        layout->addWidget(label, 1);
        stack->addWidget(row);
    }
}

TranscriptBlock::TranscriptBlock(const ChatTranscript::Block& block, Model& model, QWidget* parent)
    : QWidget(parent)
    , block_(block)
{
    using Kind = ChatTranscript::Kind;
    setObjectName(QStringLiteral("TranscriptBlock"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString& text = block.text;
    // Every kind has to set this, as it goes into the layout after the switch unchecked. There is
    // no default case, so a new kind needs one of its own.
    QWidget* content = nullptr;
    switch (block.kind) {
    case Kind::prose:
        content = selectable(text, Theme::font(14), Ink::primary(), 3, this);
        break;
    case Kind::prompt:
        content = new ChatPrompt(text, model, this);
        break;
    case Kind::code: {
        // QColor takes alpha from 0 to 255: 0.11 * 255 is 28.05, cut to 28.
        auto* box = new Plate(Fill::rounded(11, QColor(0, 0, 0, int(0.11 * 255))), this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(11, 11, 11, 11);
        row->setSpacing(8);
        row->addWidget(selectable(text, Theme::monospace(12), Ink::primary(), 3, box), 1, Qt::AlignTop);
        auto* copy = new PlainButton(box);
        copy->setObjectName(QStringLiteral("copyCode"));
        copy->setLabel(QString(), QStringLiteral("doc.on.doc"));
        copy->setColours(Ink::secondary(), Ink::secondary());
        copy->setToolTip(QStringLiteral("Code kopieren"));
        QPointer<Model> weak(&model);
        // The lambda holds its own copy of the text, because the block passed in may be gone by
        // the time of the click.
        connect(copy, &QAbstractButton::clicked, this, [weak, text] {
            if (weak)
                copyForAgentViews(*weak, text);
        });
        row->addWidget(copy, 0, Qt::AlignTop);
        content = box;
        break;
    }
    case Kind::choices:
        content = new TranscriptChoices(text, this);
        break;
    case Kind::activity:
        content = labelled(
            QStringLiteral("clock"), text, weighted(Theme::caption(), QFont::Medium), Ink::secondary(), this);
        content->setContentsMargins(0, 2, 0, 2);
        break;
    case Kind::note:
        content = labelled(
            text.startsWith(QLatin1String("[quarnctl]")) ? QStringLiteral("info.circle") : QStringLiteral("keyboard"),
            text, Theme::caption(), Ink::secondary(), this);
        break;
    }
    layout->addWidget(content);

    // "Kopieren" wherever the block is right-clicked, also on its texts.
    auto* copy = new QAction(QStringLiteral("Kopieren"), this);
    copy->setObjectName(QStringLiteral("copyBlock"));
    QPointer<Model> weak(&model);
    connect(copy, &QAction::triggered, this, [weak, text] {
        if (weak)
            copyForAgentViews(*weak, text);
    });
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(copy);
    // A TextView shows its own actions on a right-click, not those of the block around it, so each
    // one gets this action as well. A prompt is left out because ChatPrompt already gave its label
    // a "Kopieren", which would appear twice. The search must follow the building of the content.
    if (block.kind != Kind::prompt)
        for (TextView* view : findChildren<TextView*>())
            view->addAction(copy);
}

// Pairs sent prompts with shown ones by exact text, each shown prompt accounting for one sent.
// Counting from the end, the last of several equal prompts is matched first: with A, B, A sent and
// one A shown, the first A and B are kept.
QStringList QuarnTranscript::unmatched(const QList<ChatTranscript::Block>& blocks, const QStringList& sent)
{
    QHash<QString, int> shown;
    for (const ChatTranscript::Block& block : blocks)
        if (block.kind == ChatTranscript::Kind::prompt)
            ++shown[block.text];
    QStringList kept;
    for (qsizetype i = sent.size() - 1; i >= 0; --i) {
        // A text that was never shown is entered here with a count of 0 and so is kept.
        int& count = shown[sent[i]];
        if (count > 0)
            --count;
        else
            kept.prepend(sent[i]);
    }
    return kept;
}

// The layout must be set before draw(), which adds the content to it.
QuarnTranscript::QuarnTranscript(Model& model, QWidget* parent)
    : QWidget(parent)
    , m_(model)
{
    setObjectName(QStringLiteral("QuarnTranscript"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    draw();
}

void QuarnTranscript::apply(const Fields& fields)
{
    // A rebuild costs all widgets and any text selection in them, so equal fields leave everything
    // standing.
    if (drawn_ && fields == fields_)
        return;
    fields_ = fields;
    draw();
}

void QuarnTranscript::draw()
{
    drawn_ = true;
    ++draws_;
    // Deleting the content takes its children along and removes it from the layout, which thus
    // holds one content at a time. For the same reason draw() must not be run from a handler of a
    // widget inside it.
    delete content_;
    if (fields_.raw) {
        auto* plate = new Plate(Fill::rounded(12, QColor(0, 0, 0, int(0.08 * 255))), this);
        plate->setObjectName(QStringLiteral("rawTerminal"));
        auto* box = new QVBoxLayout(plate);
        box->setContentsMargins(10, 10, 10, 10);
        const QString text
            = fields_.snapshot.isEmpty() ? QStringLiteral("Warte auf Terminalausgabe …") : fields_.snapshot;
        box->addWidget(selectable(text, Theme::monospace(12), Ink::primary(), 2, plate));
        content_ = plate;
    } else {
        const QList<ChatTranscript::Block> blocks = ChatTranscript::parse(fields_.snapshot);
        content_ = new QWidget(this);
        content_->setObjectName(QStringLiteral("blocks"));
        auto* stack = new QVBoxLayout(content_);
        stack->setContentsMargins(3, 6, 3, 6);
        stack->setSpacing(9);
        // These come before all parsed blocks, in the order they were sent.
        for (const QString& prompt : unmatched(blocks, fields_.sent)) {
            auto* bubble = new ChatPrompt(prompt, m_, content_);
            bubble->setProperty("unmatched", true);
            stack->addWidget(bubble);
        }
        // Depends on the blocks alone, so the waiting line also appears beneath prompts that are
        // still unmatched.
        if (blocks.isEmpty()) {
            QWidget* waiting = labelled(QStringLiteral("ellipsis.bubble"), QStringLiteral("Warte auf eine Antwort …"),
                Theme::font(12), Ink::secondary(), content_);
            waiting->setObjectName(QStringLiteral("waiting"));
            waiting->setContentsMargins(0, 8, 0, 8);
            stack->addWidget(waiting);
        }
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const ChatTranscript::Block& block = blocks[i];
            // Only prose that opens an answer gets the title. In prompt, prose, code, prose the
            // first prose has a header and the second, coming after code, has none; neither has
            // prose that follows an activity.
            if (block.kind == ChatTranscript::Kind::prose
                && (i == 0 || blocks[i - 1].kind == ChatTranscript::Kind::prompt)) {
                auto* header = new QWidget(content_);
                header->setObjectName(QStringLiteral("answerHeader"));
                auto* row = new QHBoxLayout(header);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(4);
                QFont caption = weighted(Theme::caption(), QFont::DemiBold);
                row->addWidget(new SymbolView(QStringLiteral("sparkles"), pointsOf(caption), Ink::accent(), header));
                row->addWidget(new LineLabel(fields_.title, caption, Ink::accent(), header), 1);
                stack->addWidget(header);
            }
            stack->addWidget(new TranscriptBlock(block, m_, content_), 0);
        }
        // Takes up spare height, so a short transcript stays at the top instead of spreading out.
        stack->addStretch(1);
    }
    layout()->addWidget(content_);
}
