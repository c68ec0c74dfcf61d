#include "platform/real/QtPasteboard.h"

#include "platform/real/X11Selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
QClipboard* board()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
} // namespace

QtPasteboard::QtPasteboard()
{
    if (QClipboard* clipboard = board())
        connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ++count_;
        });
}

QtPasteboard::~QtPasteboard() = default;

X11Selection* QtPasteboard::foreign()
{
    QClipboard* clipboard = board();
    if (!clipboard || clipboard->ownsClipboard() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    if (!selection_ || !selection_->ok())
        selection_ = std::make_unique<X11Selection>(qgetenv("DISPLAY"));
    return selection_->ok() && selection_->owned() ? selection_.get() : nullptr;
}

std::optional<QByteArray> QtPasteboard::dataWithin(const QString& type, qint64 limit)
{
    if (X11Selection* selection = foreign()) {
        if (!selection->targets().contains(type))
            return std::nullopt;
        const X11Selection::Read read = selection->read(type.toLatin1(), limit);
        if (read.status != X11Selection::Status::Taken)
            return std::nullopt;
        return read.data;
    }
    // Our own item, or a clipboard inside this process: nothing to fetch.
    QClipboard* clipboard = board();
    const QMimeData* item = clipboard ? clipboard->mimeData() : nullptr;
    if (!item || !item->hasFormat(type))
        return std::nullopt;
    const QByteArray bytes = item->data(type);
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

std::optional<QString> QtPasteboard::textWithin(qint64 limit)
{
    std::optional<QString> text;
    if (X11Selection* selection = foreign()) {
        const QStringList targets = selection->targets();
        // The owner's UTF-8 first, as Qt itself asks; plain Latin-1 is no longer
        // in UTF-8, so the limit is checked again below.
        for (const char* target : { "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain" }) {
            if (!targets.contains(QLatin1String(target)))
                continue;
            const X11Selection::Read read = selection->read(target, limit);
            if (read.status == X11Selection::Status::TooLarge)
                return std::nullopt;
            if (read.status != X11Selection::Status::Taken)
                continue;
            text = qstrcmp(target, "STRING") == 0 ? QString::fromLatin1(read.data) : QString::fromUtf8(read.data);
            break;
        }
    } else {
        QClipboard* clipboard = board();
        const QMimeData* item = clipboard ? clipboard->mimeData() : nullptr;
        if (item && item->hasText())
            text = item->text();
    }
    // Every UTF-16 unit is at least one byte of UTF-8.
    if (!text || text->size() > limit || text->toUtf8().size() > limit)
        return std::nullopt;
    return text;
}

QStringList QtPasteboard::types()
{
    QClipboard* clipboard = board();
    const QMimeData* item = clipboard ? clipboard->mimeData() : nullptr;
    return item ? item->formats() : QStringList();
}

QByteArray QtPasteboard::data(const QString& type)
{
    QClipboard* clipboard = board();
    const QMimeData* item = clipboard ? clipboard->mimeData() : nullptr;
    return item ? item->data(type) : QByteArray();
}

std::optional<QString> QtPasteboard::text()
{
    QClipboard* clipboard = board();
    const QMimeData* item = clipboard ? clipboard->mimeData() : nullptr;
    if (!item || !item->hasText())
        return std::nullopt;
    return item->text();
}

void QtPasteboard::setText(const QString& text)
{
    if (QClipboard* clipboard = board())
        clipboard->setText(text);
}

void QtPasteboard::setPng(const QByteArray& png)
{
    QClipboard* clipboard = board();
    if (!clipboard)
        return;
    auto* item = new QMimeData; // the clipboard takes it
    item->setData(pngType, png);
    clipboard->setMimeData(item);
}
