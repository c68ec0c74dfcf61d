#pragma once

#include "base/Clock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>

class Model;

// One status line of the fan tool: "supported mode1 actual1 max1 target1 mode2
// actual2 max2 target2", nine integers.
struct FanReading {
    bool compatible = false;
    std::array<int, 2> rpm {};
    std::array<int, 2> maxima {};
    bool automatic = false;
    bool boosted = false;
    bool recoverable = false;

    // None when the text is no valid status line.
    static std::optional<FanReading> parse(const QString& text);
};

// The fan boost of one laptop model: reads the fans with the tool DelvaneFans as
// the user, and boosts them, or returns them to automatic control, by running the
// tool with administrator rights; a boost lives while its heartbeat file exists.
// Main thread.
class FanSession : public QObject {
    Q_OBJECT
public:
    FanSession();
    ~FanSession() override;

    std::optional<FanReading> reading;
    // Shown while there is no reading.
    QString status = QStringLiteral("Drehzahlen auslesen");
    // A boost or a return to automatic runs.
    bool busy = false;
    // The newest status read; older results are dropped.
    QUuid ticket = QUuid::createUuid();
    // The heartbeat file of the running boost.
    std::optional<QString> token;
    // The observer of system sleep during a boost.
    QMetaObject::Connection observer;
    // The confirmation poll.
    TimerHandle poll;
    // A boost was asked for and its maximum not yet seen.
    bool waiting = false;

    // DelvaneFans beside the program.
    static QString tool();
    // The heartbeat file of a boost: the tool's prefix and the UUID in upper case.
    static QString heartbeatPath(const QUuid& id);
    // How long a status read may take.
    static constexpr double readSeconds = 10;
    // How long a boost may take, with the password prompt.
    static constexpr double boostSeconds = 3900;
    // Runs the program to its end, at most `seconds` (0: no limit); its output
    // trimmed, or "error" when it could not start, did not end in time or ended
    // with another status than 0.
    static QString execute(const QString& program, const QStringList& arguments, double seconds);

    // Reads the fans in the background; one read at a time.
    virtual void refresh(Model& model);
    // 10, 30 or 60 minutes of boost; 0 returns to automatic.
    void request(Model& model, int minutes);
    // Ends a boost from the program's side: the heartbeat file goes.
    virtual void stop();

Q_SIGNALS:
    void changed();

private:
    void read(Model& model);
    void apply(Model& model, const QString& output);
    void finish(Model& model, const QString& script, const QString& status);
    void announce(Model& model, const QString& text);

    // A status read is under way, and another one was asked for meanwhile.
    bool reading_ = false;
    bool again_ = false;
};
