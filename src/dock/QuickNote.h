#pragma once

#include "base/Clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The quick note of the notes tile: one draft kept in the settings (the same in
// every card), copied to the clipboard or saved as a new Markdown file in the
// user's documents folder. `failed` and `saving` belong to one card. Main thread.
class QuickNote : public QObject {
    Q_OBJECT

public:
    // A save that has not ended after this long counts as failed.
    static constexpr double saveSeconds = 30;

    explicit QuickNote(QObject* parent = nullptr);
    ~QuickNote() override;

    QString draft() const;
    // Every edit is stored at once.
    void setDraft(const QString& text);
    bool failed() const { return failed_; }
    bool saving() const { return saving_; }
    // "Automation prüfen" after a failed save, else "Lokaler Entwurf".
    QString status() const;
    bool canCopy() const { return !draft().isEmpty(); }
    // Not while saving, nor for a draft of nothing but blanks and line breaks.
    bool canSave() const;

    // Puts the draft on the clipboard as plain text.
    void copy() const;
    // Saves the draft as a new note; when that worked and the draft is still the
    // saved text, the draft is emptied.
    void save();

    // Writes a note and answers its path; throws Failure. Off the main thread.
    using Writer = std::function<QString(const QString& text)>;
    // The note store (tests hand in one that waits); none: the documents folder.
    static void setWriter(Writer writer);
    // Writes `text` as a new Markdown file in the documents folder, never over another.
    static QString writeNote(const QString& text);

Q_SIGNALS:
    void changed();

private:
    void finish(quint64 run, bool ok, const QString& text);

    bool failed_ = false;
    bool saving_ = false;
    quint64 run_ = 0;
    TimerHandle deadline_;
};
