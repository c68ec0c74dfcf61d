#pragma once

#include "platform/TextRecognizer.h"

// Tesseract with its German and English models, one engine per call (an engine
// is not to be shared between threads).
class TesseractRecognizer : public TextRecognizer {
public:
    QStringList lines(const QImage& image) override;
};
