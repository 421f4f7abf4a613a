#pragma once

#include "StatHelper.h"
#include "XattrHelper.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// What Get Info shows of one local item that the file system itself tells: read in one go on
// a worker (a hung mount blocks that worker, never the window), then published by the model
// in its own order. Links are followed.
struct ItemFacts
{
    bool isDirectory = false; // nothing there reads as a file

    // The item's values; all absent when it cannot be looked at (gone, a dangling link, no
    // access to its folder).
    std::optional<QDateTime> created;
    std::optional<QDateTime> modified;
    std::optional<QDateTime> accessed;
    std::optional<qint64> size;
    std::optional<QString> typeIdentifier;
    std::optional<QString> typeDescription;
    QString mimeType; // for the icon; from the name alone when the content was not read
    bool hiddenByName = false; // a dot file

    std::optional<ItemStatus> status;
    std::optional<QString> ownerName;
    std::optional<QString> groupName;

    // An application bundle (a folder named *.app) was looked at: its version, if it tells one.
    bool isBundle = false;
    std::optional<QString> appVersion;

    QList<XattrEntry> xattrs;
    QString comment;

    static ItemFacts read(const QString &path);

    // The kind shown: the type's description, else "Folder", else the extension in upper case
    // and " Document" ("GZ Document"), else "Document".
    QString kindDescription(const QString &fileName) const;
    // The last dot-separated part of a name that has one ("gz" of "archive.tar.gz"); a dot file's
    // leading dot starts no extension.
    static QString pathExtension(const QString &fileName);
};

} // namespace Pelk
