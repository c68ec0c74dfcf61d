#pragma once

#include "voice/VoiceMode.h"

#include <QString>

#include <optional>

// How a recognised text is tidied before it goes anywhere: not at all
// ("Original"), by the clean-up rules of its language ("Clean"), or by those rules
// and then the AI rewrite ("Smart").
class VoiceProcessing {
public:
    enum Value { original, clean, smart };

    constexpr VoiceProcessing(Value value = clean)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    // Every choice, in order.
    static QList<VoiceProcessing> all();
    // The choice of a stored value ("Original", "Clean", "Smart"); none for any other.
    static std::optional<VoiceProcessing> fromStored(const QString& stored);
    QString stored() const;

    // The processing a dictation of that mode actually gets: improve is always
    // smart, agent never (smart becomes clean), the others as chosen.
    VoiceProcessing effective(VoiceMode mode) const;

    // The text processed for the dictation language ("de_DE", "en_US" …; a
    // language beginning with "en" gets the English rules, every other the
    // German ones) and the dictionary chosen for the dictation (may be empty).
    // Links, e-mail addresses, code in backticks and quotations stay as they are.
    QString process(const QString& text, const QString& language, const VoiceWords& words) const;

private:
    Value value_;
};
