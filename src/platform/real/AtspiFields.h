#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

class QDBusConnection;

// The focused text field of another program through the accessibility bus
// (AT-SPI, on the bus connection of AtspiMenus): which element has the keyboard
// focus, its role and states, its text, its selection or caret, and writing
// over its selection.
//
// Offsets are UTF-16 units here; the bus counts characters (code points), except
// for Qt programs, whose bridge hands out the offsets of their own strings, UTF-16
// units. Elements are handed out as small numbers that stay the same for the same
// element for as long as the bus does (0 is none). Every call is bounded by the
// time-out of the last look-up.
class AtspiFields {
public:
    static AtspiFields& shared();

    // The element with the keyboard focus in the active window of the program
    // with this process id (else in its first window that has one); 0: none.
    quint32 focused(qint32 pid, double timeout);

    enum class Kind { singleLine, multiLine, password, comboBox, other };
    struct Facts {
        Kind kind = Kind::other;
        bool enabled = true;
        bool editable = false;
        bool hasText = false; // the text interface: reading, selecting
        bool hasEditableText = false; // writing
    };
    std::optional<Facts> facts(quint32 field);

    struct Range {
        qint64 location = 0;
        qint64 length = 0;
    };
    // The first selection, else the caret (length 0).
    std::optional<Range> selection(quint32 field);
    // Selects the range (length 0: places the caret there).
    bool select(quint32 field, Range range);
    // The text of the range; none when it lies outside the text.
    std::optional<QString> text(quint32 field, Range range);
    // Replaces the selection (or inserts at the caret) and leaves the caret after
    // the new text.
    bool replaceSelection(quint32 field, const QString& replacement);

    static constexpr size_t maximumFields = 4096;

private:
    struct Node {
        QString service;
        QString path;
        bool utf16 = false; // its program counts UTF-16 units
    };
    std::optional<Node> node(quint32 handle) const;
    quint32 handle(const Node& node);
    // The bus as of the last look-up, while it lasts.
    std::optional<QDBusConnection> bus();
    std::optional<QString> wholeText(QDBusConnection& bus, const Node& node);

    std::mutex mutex_;
    QString address_;
    std::vector<Node> nodes_;
    int timeoutMs_ = 200;
};
