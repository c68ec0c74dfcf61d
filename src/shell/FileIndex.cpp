#include "shell/FileIndex.h"

void FileIndex::append(QByteArrayView) {}
void FileIndex::read(int) {}
QList<Entry> FileIndex::search(const QString&, const std::function<bool()>&) const { return {}; }
bool FileIndex::operator==(const FileIndex& other) const
{
    return parents_ == other.parents_ && names_ == other.names_ && pending_ == other.pending_;
}
QStringList findArguments(const QString&) { return {}; }
QStringList searchFolders() { return {}; }
void indexFolders(FileIndex&, const QStringList&, const QString&) {}
QStringList skillFolders() { return {}; }
QList<Entry> findSkills() { return {}; }
Catalog catalog(const std::function<void(const QList<AppEntry>&, const QList<Entry>&)>&) { return {}; }
QList<Entry> matches(const QList<Entry>&, const QString&, const std::function<bool()>&) { return {}; }
