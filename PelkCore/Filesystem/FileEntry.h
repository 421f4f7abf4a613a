#pragma once

#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// One directory entry, local or remote. An immutable value: lists of entries are plain
// QList<FileEntry>, shared freely between threads. The url is the identity; equality and
// hashing cover every field.
struct FileEntry
{
    QUrl url;
    QString name;
    qint64 size = 0; // 0 for folders and when unknown
    bool isDirectory = false;
    std::optional<QDateTime> modifiedDate;
    std::optional<QDateTime> creationDate;
    bool isSymbolicLink = false;
    std::optional<QString> contentTypeIdentifier;

    const QUrl &id() const { return url; }

    friend bool operator==(const FileEntry &a, const FileEntry &b);
    friend bool operator!=(const FileEntry &a, const FileEntry &b) { return !(a == b); }
};

size_t qHash(const FileEntry &entry, size_t seed = 0);

} // namespace Pelk

// Every member is relocatable (Qt's implicitly shared types, scalars, std::optional of them), so
// lists of entries grow by realloc: a 100,000-entry listing never holds two copies of its array.
Q_DECLARE_TYPEINFO(Pelk::FileEntry, Q_RELOCATABLE_TYPE);

Q_DECLARE_METATYPE(Pelk::FileEntry)
