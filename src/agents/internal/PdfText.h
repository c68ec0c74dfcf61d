#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text of a PDF file, read by Poppler in the module "delvane-pdf", which is
// loaded when the first PDF is attached.
class PdfText {
public:
    virtual ~PdfText() = default;
    // The text of the first `pages` pages that hold any, one after the other;
    // none when the bytes are no PDF or it is locked. Any thread.
    virtual std::optional<QString> text(const QByteArray& bytes, int pages) = 0;
};

// The module's entry: a new reader, owned by the caller.
using PdfTextEntry = PdfText*();
constexpr const char* pdfModule = "delvane-pdf";
constexpr const char* pdfEntry = "delvanePdfText";
