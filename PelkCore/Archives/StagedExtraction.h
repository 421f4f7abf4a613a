#pragma once

#include "ExtractionTarget.h"
#include "OutputSpace.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <memory>

namespace Pelk {

class PartialJournal;

// An extraction whose members are written to a hidden folder inside the destination and moved
// into place by commit(), so that a member found unsafe or damaged late leaves nothing behind
// and the destination never holds half an archive. The hidden folder is noted in the journal
// (none given: the files' journal, PartialJournal::ofFiles()) before it is made, so a killed
// run's is removed at the next start; errors always name the destination's own paths, never
// the hidden folder. Without commit() the hidden folder goes.
class StagedExtraction
{
public:
    StagedExtraction(const QString &destination, bool replaceExisting, const std::shared_ptr<PartialJournal> &journal);
    ~StagedExtraction();
    StagedExtraction(const StagedExtraction &) = delete;
    StagedExtraction &operator=(const StagedExtraction &) = delete;

    ExtractionTarget &target() { return *m_target; }
    OutputSpace &space() { return *m_space; }
    // Where a member with these components ends up after commit().
    QByteArray finalPath(const QByteArrayList &components) const;

    // Moves everything into the destination: folders that exist there are merged into, a
    // file replaces one of the same name when replacing is allowed. Every clash that would
    // fail is found before the first move (EEXIST, EISDIR, ENOTDIR).
    void commit();

private:
    QString m_destination;
    QByteArray m_destinationBytes;
    QString m_stagingName;
    bool m_replaceExisting;
    bool m_committed = false;
    QList<QByteArray> m_createdFolders; // deepest first
    std::unique_ptr<ExtractionTarget> m_destinationTarget;
    std::unique_ptr<OutputSpace> m_space;
    struct Journal;
    std::unique_ptr<Journal> m_journal;
    std::unique_ptr<ExtractionTarget> m_target;
};

} // namespace Pelk
