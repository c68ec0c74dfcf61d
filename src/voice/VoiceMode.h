#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The user dictionary: spoken form (lower case) to written form.
using VoiceWords = QMap<QString, QString>;

// What a finished dictation is for. The raw value is the mode's place in the list
// plus 1, and the id of its hot key.
class VoiceMode {
public:
    enum Value : quint32 { dictate = 1, improve = 2, agent = 3, preview = 4 };

    constexpr VoiceMode(Value value = dictate)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }
    constexpr quint32 raw() const { return value_; }

    // Every mode, in order.
    static QList<VoiceMode> all();
    // The mode of a raw value; none for 0 or 5 and more.
    static std::optional<VoiceMode> fromRaw(quint32 raw);

    // The text with every whole-word occurrence of a spoken form replaced by its
    // written form: matched without regard to case, the longest form first at a
    // position, the written form inserted as stored (never read as a template,
    // never looked at again). A spoken form with capitals matches but is not
    // replaced; an empty one is ignored.
    static QString apply(const QString& text, const VoiceWords& words);

private:
    Value value_;
};
