// The module "delvane-pdf": Poppler and Qt, nothing else of ours.
#include "agents/internal/PdfText.h"

#include <QRectF>
#include <QStringList>

#include <poppler-qt6.h>

#include <memory>

namespace {

class PopplerText : public PdfText {
public:
    std::optional<QString> text(const QByteArray& bytes, int pages) override
    {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
        if (!document || document->isLocked())
            return std::nullopt;
        QStringList texts;
        const int count = std::min(document->numPages(), pages);
        for (int i = 0; i < count; ++i) {
            const std::unique_ptr<Poppler::Page> page = document->page(i);
            if (!page)
                continue;
            const QString text = page->text(QRectF());
            if (!text.trimmed().isEmpty())
                texts.append(text);
        }
        return texts.join(QLatin1Char('\n'));
    }
};

} // namespace

extern "C" Q_DECL_EXPORT PdfText* delvanePdfText()
{
    return new PopplerText;
}
