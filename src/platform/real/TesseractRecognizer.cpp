#include "platform/real/TesseractRecognizer.h"

#include "base/Failure.h"
#include "base/Modules.h"

#include <tesseract/capi.h>

#include <memory>

namespace {
// Small screenshots read better enlarged: the models are trained on text of
// about 30 pixels per line.
constexpr int smallestSide = 600;

// The engine and the forty libraries it brings along are loaded when the first
// text is read, not with the program: most runs never read one, and loading them
// all costs every start-up milliseconds and megabytes.
struct Engine {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit4) init = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    // The engine splits each step of its line reader over a team of OpenMP threads
    // that wait for one another by spinning. On a busy machine a team member waits
    // for a processor while the others spin: a recognition of seconds takes minutes
    // of processor time. One thread each does the same work without the waits. The
    // setting belongs to the calling thread's parallel regions; an engine built
    // without OpenMP has no such function.
    void (*setMaxActiveLevels)(int) = nullptr;

    bool complete() const
    {
        return create && destroy && init && setPageSegMode && setImage && setSourceResolution && recognize && iterator
            && text && next && deleteIterator && deleteText && end;
    }
};

// The loaded engine, or nullptr when the library is missing; loaded once, kept
// for the rest of the run.
const Engine* engine()
{
    return systemApi<Engine>("libtesseract.so.5", [](void* library, Engine& e) {
        resolveSymbol(library, e.create, "TessBaseAPICreate");
        resolveSymbol(library, e.destroy, "TessBaseAPIDelete");
        resolveSymbol(library, e.init, "TessBaseAPIInit4");
        resolveSymbol(library, e.setPageSegMode, "TessBaseAPISetPageSegMode");
        resolveSymbol(library, e.setImage, "TessBaseAPISetImage");
        resolveSymbol(library, e.setSourceResolution, "TessBaseAPISetSourceResolution");
        resolveSymbol(library, e.recognize, "TessBaseAPIRecognize");
        resolveSymbol(library, e.iterator, "TessBaseAPIGetIterator");
        resolveSymbol(library, e.text, "TessResultIteratorGetUTF8Text");
        resolveSymbol(library, e.next, "TessResultIteratorNext");
        resolveSymbol(library, e.deleteIterator, "TessResultIteratorDelete");
        resolveSymbol(library, e.deleteText, "TessDeleteText");
        resolveSymbol(library, e.end, "TessBaseAPIEnd");
        // Looked up through the engine's handle: its OpenMP runtime came with it.
        resolveSymbol(library, e.setMaxActiveLevels, "omp_set_max_active_levels");
    });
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
    const Engine* api = engine();
    if (!api)
        throw Failure(QStringLiteral("Texterkennung nicht verfügbar: Tesseract ist nicht installiert."));
    const auto release = [api](TessBaseAPI* handle) {
        api->end(handle);
        api->destroy(handle);
    };
    std::unique_ptr<TessBaseAPI, decltype(release)> handle(api->create(), release);
    if (!handle)
        throw Failure(QStringLiteral("Texterkennung fehlgeschlagen"));
    // The program writes no log: the engine's messages go nowhere.
    char name[] = "debug_file";
    char value[] = "/dev/null";
    char* names[] = { name };
    char* values[] = { value };
    if (api->init(handle.get(), nullptr, "deu+eng", tesseract::OEM_DEFAULT, nullptr, 0, names, values, 1, 0) != 0)
        throw Failure(QStringLiteral("Texterkennung nicht verfügbar: Sprachdaten für Deutsch und Englisch fehlen."));
    const QImage gray = prepared(image);
    api->setPageSegMode(handle.get(), tesseract::PSM_AUTO);
    api->setImage(handle.get(), gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api->setSourceResolution(handle.get(), 144);
    if (api->setMaxActiveLevels)
        api->setMaxActiveLevels(0);
    if (api->recognize(handle.get(), nullptr) != 0)
        throw Failure(QStringLiteral("Texterkennung fehlgeschlagen"));

    QStringList found;
    const auto drop = [api](TessResultIterator* it) { api->deleteIterator(it); };
    std::unique_ptr<TessResultIterator, decltype(drop)> line(api->iterator(handle.get()), drop);
    if (!line)
        return found;
    do {
        char* text = api->text(line.get(), tesseract::RIL_TEXTLINE);
        if (!text)
            continue;
        const QString trimmed = QString::fromUtf8(text).trimmed();
        api->deleteText(text);
        if (!trimmed.isEmpty())
            found.append(trimmed);
    } while (api->next(line.get(), tesseract::RIL_TEXTLINE));
    return found;
}
