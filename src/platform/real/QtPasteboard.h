#pragma once

#include "platform/Pasteboard.h"

#include <QObject>

// The desktop's clipboard through QClipboard. X11 has no change count: every
// change of the clipboard's owner that Qt reports (another application copied,
// or this one) counts one up.
class QtPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    QtPasteboard();

    qint64 changeCount() override { return count_; }
    QStringList types() override;
    QByteArray data(const QString& type) override;
    std::optional<QString> text() override;
    void setText(const QString& text) override;
    void setPng(const QByteArray& png) override;

private:
    qint64 count_ = 0;
};
