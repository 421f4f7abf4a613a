#pragma once

#include "DuplicateGroup.h"

#include "Platform/CancellationToken.h"
#include "Platform/SerialQueue.h"

#include <QFuture>

namespace Pelk {

// Finds files that share their name and size, or their contents, under one or more folders.
// Hidden items (and everything inside hidden folders), links and empty files never take
// part; a file reached twice (the same root twice, nested roots) counts once. A serialised
// service object; callers make one per search.
class DuplicatesService
{
public:
    enum class Strategy { NameAndSize, ContentHash };
    static constexpr qint64 minimumFileSize = 1;

    DuplicatesService();

    // Groups of two or more, largest redundant bytes first. Unreadable folders and files are
    // passed over. Fails only with CancelledError once token fires (checked per item while
    // walking, and before each file is hashed).
    QFuture<QList<DuplicateGroup>> find(QList<QUrl> roots, Strategy strategy, CancellationToken token = {});

    // The search itself, on the calling thread.
    static QList<DuplicateGroup> findSync(const QList<QUrl> &roots, Strategy strategy,
                                          const CancellationToken &token = {});

    // Lower-case hexadecimal SHA-256 of a file's whole contents; throws FileSystemError.
    static QString sha256(const QString &path);

private:
    SerialQueue m_queue;
};

} // namespace Pelk
