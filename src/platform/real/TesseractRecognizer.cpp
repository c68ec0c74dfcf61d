#include "platform/real/TesseractRecognizer.h"

#include "base/Failure.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <memory>
#include <vector>

namespace {
// Small screenshots read better enlarged: the models are trained on text of
// about 30 pixels per line.
constexpr int smallestSide = 600;

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};

// The engine splits each step of its line reader over a team of OpenMP threads
// that wait for one another by spinning. On a busy machine a team member waits for
// a processor while the others spin: a recognition of seconds takes minutes of
// processor time. One thread each does the same work without the waits. The
// setting belongs to the calling thread's parallel regions; an engine built
// without OpenMP has no such function.
void oneThreadPerRecognition()
{
    using SetLevels = void (*)(int);
    static const auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (set)
        set(0);
}

QImage prepared(const QImage& image)
{
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const int shortest = std::min(gray.width(), gray.height());
    if (shortest > 0 && shortest < smallestSide / 2)
        gray = gray.scaled(gray.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return gray;
}
} // namespace

QStringList TesseractRecognizer::lines(const QImage& image)
{
    if (image.isNull())
        throw Failure(QStringLiteral("Kein lesbares Bild"));
    tesseract::TessBaseAPI engine;
    // The program writes no log: the engine's messages go nowhere.
    std::vector<std::string> names { "debug_file" };
    std::vector<std::string> values { "/dev/null" };
    if (engine.Init(nullptr, "deu+eng", tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0)
        throw Failure(QStringLiteral("Texterkennung nicht verfügbar: Sprachdaten für Deutsch und Englisch fehlen."));
    const QImage gray = prepared(image);
    engine.SetPageSegMode(tesseract::PSM_AUTO);
    engine.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    engine.SetSourceResolution(144);
    oneThreadPerRecognition();
    if (engine.Recognize(nullptr) != 0)
        throw Failure(QStringLiteral("Texterkennung fehlgeschlagen"));

    QStringList found;
    std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
    if (!line)
        return found;
    do {
        std::unique_ptr<char, TextDeleter> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!text)
            continue;
        const QString trimmed = QString::fromUtf8(text.get()).trimmed();
        if (!trimmed.isEmpty())
            found.append(trimmed);
    } while (line->Next(tesseract::RIL_TEXTLINE));
    engine.End();
    return found;
}
