#include "panel/Model.h"

#include "plugins/Plugins.h"
#include "base/TextFold.h"
#include "tools/Calculation.h"
#include "tools/QuickTools.h"

namespace {

bool hasOperator(const QString& text)
{
    static const QString operators = QStringLiteral("+-*/%()×÷");
    for (QChar c : text)
        if (operators.contains(c))
            return true;
    return false;
}
} // namespace

QList<Record> Model::chatProfiles() const
{
    QList<Record> list = profiles;
    if (list.isEmpty())
        list.append(defaultChatProfile());
    list.append(Record { QStringLiteral("Ollama · lokal"), QStringLiteral("127.0.0.1"), QStringLiteral("ollama"),
        QString(), std::nullopt });
    return list;
}

std::optional<QList<Row>> Model::suggested()
{
    const QString& text = query();

    if (text.startsWith('?')) {
        const QString question = trimBlanks(text.mid(1));
        Row row;
        row.icon = QStringLiteral("sparkles");
        row.title = QStringLiteral("Im Chat öffnen");
        row.sub = question.isEmpty() ? QStringLiteral("Erst mit ⌘ Return senden") : question;
        row.tag = QStringLiteral("Entwurf");
        row.run = [this, question] { openThread(std::nullopt, question); };
        return QList<Row> { row };
    }

    if (text.startsWith('@')) {
        const QString token = text.mid(1).toLower();
        QList<Row> list;
        for (const Chat& session : chats()) {
            const QString label = session.label() + QStringLiteral("  ·  ") + session.address;
            if (!token.isEmpty() && !(label + ' ' + session.subtitle()).toLower().contains(token))
                continue;
            Row row;
            row.icon = session.parent ? QStringLiteral("arrow.turn.down.right") : QStringLiteral("square.stack");
            row.title = label;
            row.sub = session.subtitle();
            row.tag = session.state();
            row.agentID = session.key();
            row.run = [this, session] { openAgent(session); };
            list.append(row);
        }
        for (const Record& profile : chatProfiles()) {
            if (!token.isEmpty() && !profile.title.toLower().contains(token))
                continue;
            Row row;
            row.icon = QStringLiteral("terminal");
            row.title = profile.title;
            row.sub = QStringLiteral("Eigenes Profil");
            row.tag = QStringLiteral("Chat");
            row.run = [this, profile] { openThread(profile, QString()); };
            list.append(row);
        }
        return list; // even an empty list replaces the start page
    }

    if (plugins().enabled(QStringLiteral("calculator")) && hasOperator(text)) {
        if (auto result = Calculation::value(text))
            return QList<Row> { calcRow(*result) };
    }

    if (auto count = minutes(text); count && plugins().enabled(QStringLiteral("awake"))) {
        const int n = *count;
        Row row;
        row.icon = QStringLiteral("cup.and.saucer");
        row.title = QStringLiteral("Mac für %1 Minuten wach halten").arg(n);
        row.sub = QStringLiteral("Ruhezustand vorübergehend verhindern");
        row.run = [this, n] {
            features->awake(n);
            go(QStringLiteral("wach"));
        };
        return QList<Row> { row };
    }

    if (text.startsWith('/') && text.contains(' ')) {
        const qsizetype blank = text.indexOf(' ');
        const QString word = text.mid(1, blank - 1).toLower();
        const QString rest = text.mid(blank + 1);
        if (fanAlias(word)) {
            Row row;
            row.icon = QStringLiteral("fanblades");
            row.title = QStringLiteral("Lüfter");
            row.sub = rest;
            row.tag = QStringLiteral("/fan");
            row.run = [this, rest] { quickCommand(QStringLiteral("fan"), rest); };
            return QList<Row> { row };
        }
        const PluginInfo* it = plugins().commandFor(word);
        if (it && !it->links) {
            Row row;
            row.icon = it->icon.value_or(QStringLiteral("puzzlepiece.extension"));
            row.title = it->name;
            row.sub = rest;
            row.tag = QStringLiteral("/") + word;
            row.run = [this, word, rest] { quickCommand(word, rest); };
            return QList<Row> { row };
        }
    }
    return std::nullopt;
}
