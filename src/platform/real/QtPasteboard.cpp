#include "platform/real/QtPasteboard.h"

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
