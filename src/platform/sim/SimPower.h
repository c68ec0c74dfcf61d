#pragma once

#include "platform/Power.h"

#include <QMap>

// Power assertions of tests: the activities held now, by token, with their reasons.
class SimPower : public Power {
public:
    quint64 beginActivity(const QString& reason) override;
    void endActivity(quint64 token) override;

    const QMap<quint64, QString>& held() const { return held_; }
    int begun() const { return begun_; }

private:
    QMap<quint64, QString> held_;
    quint64 next_ = 1;
    int begun_ = 0;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimPower& simPower();
