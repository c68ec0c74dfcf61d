#include "platform/sim/SimPower.h"

quint64 SimPower::beginActivity(const QString& reason)
{
    ++begun_;
    const quint64 token = next_++;
    held_.insert(token, reason);
    return token;
}

void SimPower::endActivity(quint64 token)
{
    held_.remove(token);
}
