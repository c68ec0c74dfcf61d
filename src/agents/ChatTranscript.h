#pragma once

#include <QList>
#include <QString>

// Turns the tail of an agent's terminal (colour codes, box frames, prompts, choice
// menus, tool calls, diffs) into typed blocks that a view can lay out like a chat.
// A pure function of its input: it keeps no state between calls and never fails.
namespace ChatTranscript {

enum class Kind { prose, prompt, code, choices, activity, note };

struct Block {
    Kind kind = Kind::prose;
    // One line, or several joined with single line feeds. Code keeps its lines as
    // they were drawn; every other kind holds trimmed lines.
    QString text;

    bool operator==(const Block&) const = default;
};

QList<Block> parse(const QString& raw);

} // namespace ChatTranscript
