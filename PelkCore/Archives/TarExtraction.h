#pragma once

#include "ArchiveInputStream.h"
#include "ExtractOptions.h"
#include "ExtractResult.h"
#include "TarArchive.h"

#include <QByteArrayList>
#include <QHash>
#include <QSet>

#include <optional>

namespace Pelk {

class StagedExtraction;

// One tar extraction: members are written into a staged folder as the stream is read, hard
// links become second names of the files their target members made there, sparse files keep
// their holes, and nothing moves into the destination until the whole input, to its very
// end, has been read and checked.
class TarExtraction
{
public:
    TarExtraction(const QString &destination, const std::optional<QList<ArchiveEntry>> &entries,
                  const ExtractOptions &options);

    ExtractResult run(ArchiveInputStream &in);

private:
    void visit(StagedExtraction &staging, const TarArchive::Member &member, TarArchive::Body &body);
    void writeFile(StagedExtraction &staging, const TarArchive::Member &member, TarArchive::Body &body);
    bool link(StagedExtraction &staging, const TarArchive::Member &member);
    void noteWritten(const QByteArrayList &components);

    QString m_destination;
    std::optional<QSet<QByteArray>> m_wanted;
    const ExtractOptions &m_options;
    // Each file written, by its member key (its components joined by "/"), to its place in
    // m_written; a name written again moves to its new place, the old one left empty. Keys
    // alone are kept, not paths or URLs: ten thousand members' worth of those made the heap
    // grow page by page, each a system call and a fault.
    QHash<QByteArray, qsizetype> m_writtenAt;
    QByteArrayList m_written;
    QList<ExtractResult::Skipped> m_skipped;
};

} // namespace Pelk
