#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class Panel;

// One toast: a small floating panel in a corner of the screen with a title, an
// info line and a close button, for a few seconds. It never takes the keyboard.
class Card : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 364;
    static constexpr int height = 84;

    Card(QString title, QString info, std::optional<QUuid> job = std::nullopt);
    ~Card() override;

    std::unique_ptr<Panel> panel;
    QString title;
    QString info;
    std::optional<QUuid> job;

    const std::optional<QString>& slackRoom() const { return slackRoom_; }
    void setSlackRoom(std::optional<QString> room);

    // A click on the card: closes it and opens what it reports (the Slack
    // conversation, the job's result).
    void open();

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> slackRoom_;
};
