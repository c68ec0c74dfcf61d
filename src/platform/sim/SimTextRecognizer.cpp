#include "platform/sim/SimTextRecognizer.h"

QStringList SimTextRecognizer::lines(const QImage& image)
{
    std::lock_guard lock(mutex_);
    lastSize_ = image.size();
    ++calls_;
    return lines_;
}

void SimTextRecognizer::setLines(QStringList lines)
{
    std::lock_guard lock(mutex_);
    lines_ = std::move(lines);
}

QSize SimTextRecognizer::lastSize() const
{
    std::lock_guard lock(mutex_);
    return lastSize_;
}

int SimTextRecognizer::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}
