#pragma once

#include <QImage>
#include <QStringList>

#include <memory>

// Text recognition on the device: the lines of text found in an image, in reading
// order. Callable from any thread; slow (keep it off the main thread).
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // Throws Failure when the recognizer cannot run.
    virtual QStringList lines(const QImage& image) = 0;
};

TextRecognizer& textRecognizer();
// Serves `backend` until the next reset. The sim backend is in
// platform/sim/SimTextRecognizer.h.
void installTextRecognizer(std::unique_ptr<TextRecognizer> backend);
