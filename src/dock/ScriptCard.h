#pragma once

#include "base/Clock.h"
#include "plugins/PluginInfo.h"

#include <QObject>
#include <QString>

// What a script plug-in's dock card shows: the text its widget command answers,
// run in the plug-in worker as soon as the card is shown and again 60 seconds
// after each answer, while the card stays. Each card runs its own loop. Main
// thread; the worker runs off it.
class ScriptCard : public QObject {
    Q_OBJECT

public:
    static constexpr double intervalSeconds = 60;
    // Characters as the user sees them.
    static constexpr qsizetype shownCharacters = 280;

    ScriptCard(PluginInfo plugin, QString command, QObject* parent = nullptr);
    ~ScriptCard() override;

    // "Lädt …" until the first answer, then the last answer or "Widget nicht verfügbar".
    const QString& result() const { return result_; }

    // The card came on screen: starts anew with "Lädt …" and runs at once.
    void start();
    // The card left the screen: a run still going ends on its own, unheard.
    void stop();

Q_SIGNALS:
    void changed();

private:
    void runOnce();

    PluginInfo plugin_;
    QString command_;
    QString result_;
    quint64 loop_ = 0; // counts starts and stops; a run of an older loop is dropped
    bool running_ = false;
    TimerHandle next_;
};
