#pragma once

#include "platform/Pasteboard.h"

#include <QMap>

// The pasteboard of tests: an item is a map from type to data that the test puts
// there (as another application would), and every new item counts as a change.
class SimPasteboard : public Pasteboard {
public:
    using Item = QMap<QString, QByteArray>;

    qint64 changeCount() override { return count_; }
    QStringList types() override { return item_.keys(); }
    QByteArray data(const QString& type) override;
    std::optional<QString> text() override;
    std::optional<QByteArray> dataWithin(const QString& type, qint64 limit) override;
    std::optional<QString> textWithin(qint64 limit) override;
    void setText(const QString& text) override;
    void setPng(const QByteArray& png) override;

    // Another application copies this item.
    void copy(Item item);
    // How often the item's data was read: a poll that finds no change reads none.
    int reads() const { return reads_; }
    // The bytes of data handed out so far.
    qint64 fetched() const { return fetched_; }
    const Item& item() const { return item_; }

private:
    Item item_;
    qint64 count_ = 0;
    int reads_ = 0;
    qint64 fetched_ = 0;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimPasteboard& simPasteboard();
