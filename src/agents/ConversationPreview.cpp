// The conversation page's sample for "--preview Chat <file>".
#include "agents/ConversationBook.h"
#include "base/Record.h"
#include "base/Steps.h"
#include "panel/Model.h"
#include "selfcheck/Preview.h"

#include <QStringList>
#include <QUuid>

namespace {

// A CLI conversation of two questions and their answers, with a draft: what the
// conversation page looks like in use.
void sampleConversation(ConversationBook& book)
{
    // The book has to make this conversation current first, because the code below dereferences
    // current() without checking it.
    book.select(
        Record { QStringLiteral("Codex · Standard"), QString(), QStringLiteral("codex"), QString(), std::nullopt },
        true);
    Conversation& conversation = *book.current();
    const QStringList lines {
        QStringLiteral("Wie lese ich eine große CSV-Datei in Python, ohne den Speicher zu sprengen?"),
        QStringLiteral("Am einfachsten mit **pandas** in Stücken: `pd.read_csv(pfad, chunksize=100_000)` liefert die "
                       "Datei *Stück für Stück*.\nZeilen, die du nicht brauchst, filterst du pro Stück heraus. Mehr "
                       "dazu in der [Dokumentation](https://pandas.pydata.org/docs/)."),
        QStringLiteral("Und ohne pandas?"),
        QStringLiteral("Dann mit dem Modul `csv`: eine Schleife über `csv.reader` liest die Datei *zeilenweise*, "
                       "der Speicher bleibt klein."),
    };
    // Even positions are questions and odd ones answers: 0 and 2 get me = true, 1 and 3 get false.
    // An added line has to keep this alternation.
    for (qsizetype i = 0; i < lines.size(); ++i)
        conversation.lines.append(Line { QUuid::createUuid(), i % 2 == 0, lines[i] });
    conversation.draft = QStringLiteral("Und für JSON-Zeilen?");
    // Lines and draft were written straight into the conversation, so the signal is sent by hand,
    // once, after both are in place.
    Q_EMIT book.changed();
}

const Registration conversationPreview([] {
    providePagePreview(QStringLiteral("Chat"), [](Model& m) {
        // Without a conversation book there is nothing to fill, and false is returned before the
        // model is touched.
        if (!m.conversations)
            return false;
        sampleConversation(*m.conversations);
        // The page is reset after the sample is in the book, so it has a filled conversation to
        // show.
        m.reset(QStringLiteral("Chat"), false, std::nullopt);
        return true;
    });
});

} // namespace
