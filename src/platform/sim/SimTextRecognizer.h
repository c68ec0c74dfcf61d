#pragma once

#include "platform/TextRecognizer.h"

#include <QSize>

#include <mutex>

// The recognizer of tests: answers the lines it was given and notes the size of
// the last image it was shown.
class SimTextRecognizer : public TextRecognizer {
public:
    QStringList lines(const QImage& image) override;
    void setLines(QStringList lines);
    QSize lastSize() const;
    int calls() const;

private:
    mutable std::mutex mutex_;
    QStringList lines_;
    QSize lastSize_;
    int calls_ = 0;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimTextRecognizer& simTextRecognizer();
