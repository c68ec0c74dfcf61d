#include "platform/TextRecognizer.h"

#include "platform/Backends.h"
#include "platform/real/TesseractRecognizer.h"
#include "platform/sim/SimTextRecognizer.h"

namespace {
using TextRecognizerBackends = Backends<TextRecognizer, SimTextRecognizer, makeBackend<TesseractRecognizer>>;
} // namespace

TextRecognizer& textRecognizer()
{
    return TextRecognizerBackends::get();
}

SimTextRecognizer& simTextRecognizer()
{
    return TextRecognizerBackends::sim();
}

void installTextRecognizer(std::unique_ptr<TextRecognizer> backend)
{
    TextRecognizerBackends::install(std::move(backend));
}
