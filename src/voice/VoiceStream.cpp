/*
 * Keeps a text field in step with a dictation while its text grows and changes. write() finds the
 * common start of the old and new text and passes only the differing tail to writeLocal() for an
 * own editor or writeTarget() for an accessibility field. Both work from the selection's location
 * recorded at the start plus the length of `inserted`, which changes only after a successful
 * write. complete() and rollback() each close the stream for good.
 */
#include "voice/VoiceStream.h"

#include "base/TextFold.h"

namespace {

// The length in UTF-16 units of the characters both texts begin with.
qsizetype commonStart(const QString& a, const QString& b)
{
    const QList<qsizetype> endsA = graphemeEnds(a);
    const QList<qsizetype> endsB = graphemeEnds(b);
    qsizetype common = 0;
    for (qsizetype i = 0; i < endsA.size() && i < endsB.size(); ++i) {
        // A cluster counts as common only if it ends at the same place and has the same units. "e"
        // against "e" plus a combining accent ends at 1 and 2, so the whole character is replaced,
        // not just its accent.
        if (endsA[i] != endsB[i]
            || QStringView(a).mid(common, endsA[i] - common) != QStringView(b).mid(common, endsB[i] - common))
            break;
        common = endsA[i];
    }
    return common;
}

} // namespace

bool VoiceStream::incremental()
{
    if (!incremental_)
        incremental_ = local ? true : original ? original->canRevise() : false;
    return *incremental_;
}

bool VoiceStream::write(const QString& text)
{
    if (inserted == text)
        return true;
    const qsizetype common = commonStart(inserted, text);
    std::optional<qint64> base;
    if (local)
        base = local->selection.location;
    else if (original && original->selection)
        base = original->selection->location;
    // Without a known start position no range in the field can be computed, so nothing is written.
    if (!base || *base < 0)
        return false;
    if (local)
        return writeLocal(*local, *base, common, text);
    return original && writeTarget(*original, *base, common, text);
}

bool VoiceStream::writeTarget(const VoiceTarget& target, qint64 base, qint64 common, const QString& text)
{
    Accessibility& ax = accessibility();
    // With base 10, "Hallo Wald" becoming "Hallo Welt" has 7 units in common: the caret must be at
    // 20, units 17 to 20 are selected and "elt" replaces them.
    const qint64 written = inserted.size();
    const qint64 replaced = written - common;
    const QString suffix = text.mid(common);
    if (!target.stillFocusedAt(AXRange { base + written, 0 }, true))
        return false;
    if (written > 0) {
        // The caret alone doesn't prove the content, so the written range is read back; if it was
        // edited meanwhile, the positions no longer hold.
        const AXValue current = ax.parameterizedAttribute(target.field, AX::stringForRange, AXRange { base, written });
        const auto* currentText = std::get_if<QString>(&current);
        if (!currentText || *currentText != inserted)
            return false;
    }
    if (replaced > 0 && !ax.setAttribute(target.field, AX::selectedTextRange, AXRange { base + common, replaced }))
        return false;
    // Confirms that the selection really took effect, since the next step overwrites whatever is
    // selected.
    if (!target.stillFocusedAt(AXRange { base + common, replaced }, true))
        return false;
    if (ax.setAttribute(target.field, AX::selectedText, suffix)) {
        inserted = text;
        return true;
    }
    // The replacement failed, so the caret goes back behind the old text, but only if the
    // selection is still the one made here.
    if (replaced > 0 && target.stillFocusedAt(AXRange { base + common, replaced }, true))
        ax.setAttribute(target.field, AX::selectedTextRange, AXRange { base + written, 0 });
    return false;
}

bool VoiceStream::writeLocal(const VoiceEditor& editor, qint64 base, qint64 common, const QString& text)
{
    QWidget* view = editor.editor.data();
    if (editor.selection.length != 0 || !VoiceEditing::focusedAndWritable(view) || VoiceEditing::composing(view))
        return false;
    const qint64 written = inserted.size();
    const AXRange now = VoiceEditing::selection(view);
    if (now.location != base + written || now.length != 0)
        return false;
    const QString content = VoiceEditing::text(view);
    if (content.size() < base + written || QStringView(content).mid(base, written) != inserted)
        return false;
    VoiceEditing::replace(view, { base + common, written - common }, text.mid(common));
    // The caret right behind the new text is the proof that the replacement arrived; only then
    // does `inserted` move on.
    const AXRange after = VoiceEditing::selection(view);
    if (after.location != base + text.size() || after.length != 0)
        return false;
    inserted = text;
    return true;
}

bool VoiceStream::complete(const QString& text)
{
    if (finished || interrupted)
        return false;
    // Set before the attempt, so a failed final write is not tried a second time.
    finished = true;
    // Live text is revised in place. An empty text with nothing written counts as done, because
    // write() finds both equal.
    if (!inserted.isEmpty() || text.isEmpty())
        return write(text);
    if (local && local->insert(text))
        return true;
    if (original)
        return original->insert(text);
    return false;
}

void VoiceStream::rollback()
{
    if (finished || interrupted || inserted.isEmpty())
        return;
    finished = true;
    // Against an empty text the common start is 0, so everything written is replaced by nothing.
    write(QString());
}
