#pragma once

#include "platform/Pasteboard.h"

#include <QObject>

#include <memory>

class X11Selection;

// The desktop's clipboard through QClipboard. X11 has no change count: every
// change of the clipboard's owner that Qt reports (another application copied,
// or this one) counts one up. The reads with a limit go to the X server
// themselves while another client owns the clipboard: Qt fetches all there is.
class QtPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    QtPasteboard();
    ~QtPasteboard() override;

    qint64 changeCount() override { return count_; }
    QStringList types() override;
    QByteArray data(const QString& type) override;
    std::optional<QString> text() override;
    std::optional<QByteArray> dataWithin(const QString& type, qint64 limit) override;
    std::optional<QString> textWithin(qint64 limit) override;
    void setText(const QString& text) override;
    void setPng(const QByteArray& png) override;

private:
    // The X clipboard when another client owns it; none otherwise (ours, or no X).
    X11Selection* foreign();

    qint64 count_ = 0;
    std::unique_ptr<X11Selection> selection_;
};
