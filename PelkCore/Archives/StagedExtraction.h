#pragma once

#include "ExtractionTarget.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace Pelk {

// An extraction whose members are written to a hidden folder inside the destination and moved
// into place by commit(): for streams (tar, tar.gz) whose member paths are known only as they
// are read, so that a member found unsafe or damaged late leaves nothing behind. Without
// commit() the hidden folder is removed.
class StagedExtraction
{
public:
    StagedExtraction(const QString &destination, bool replaceExisting);
    ~StagedExtraction();
    StagedExtraction(const StagedExtraction &) = delete;
    StagedExtraction &operator=(const StagedExtraction &) = delete;

    ExtractionTarget &target() { return *m_target; }
    // Where a member with these components ends up after commit().
    QString finalPath(const QStringList &components) const;

    // Moves everything into the destination: folders that exist there are merged into, a
    // file replaces one of the same name when replacing is allowed. Every clash that would
    // fail is found before the first move (EEXIST, EISDIR, ENOTDIR).
    void commit();

private:
    QString m_destination;
    QString m_stagingName;
    bool m_replaceExisting;
    bool m_committed = false;
    QStringList m_createdFolders; // deepest first
    std::unique_ptr<ExtractionTarget> m_destinationTarget;
    std::unique_ptr<ExtractionTarget> m_target;
};

} // namespace Pelk
