#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace Pelk {

// Files that share a key: "name|size" for the name-and-size search, the lower-case SHA-256
// digest of the contents for the contents search. Entries (two or more) are sorted by path,
// plainly and case-sensitively; totalRedundantBytes is what deleting all but one would free.
struct DuplicateGroup
{
    QString key;
    QList<QUrl> entries;
    qint64 totalRedundantBytes = 0;

    friend bool operator==(const DuplicateGroup &, const DuplicateGroup &) = default;
};

size_t qHash(const DuplicateGroup &group, size_t seed = 0);

} // namespace Pelk
