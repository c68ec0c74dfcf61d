#pragma once

#include <QObject>

// Hold-to-talk dictation. Main thread.
class VoiceController : public QObject {
    Q_OBJECT
public:
    VoiceController();
    // A dictation hot key ("DVVO") went down or up.
    virtual void key(quint32 id, bool down);
    // Registers (true) or removes (false) the dictation hot keys.
    virtual void configure(bool on);
    // Ends a running dictation without delivering its text.
    virtual void cancel();

    bool recording = false;

Q_SIGNALS:
    void changed();
};
