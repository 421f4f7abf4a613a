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
// links become copies of the member they name, and nothing moves into the destination until
// the whole input, to its very end, has been read and checked.
class TarExtraction
{
public:
    TarExtraction(const QString &destination, const std::optional<QList<ArchiveEntry>> &entries,
                  const ExtractOptions &options);

    ExtractResult run(ArchiveInputStream &in);

private:
    void visit(StagedExtraction &staging, const TarArchive::Member &member, TarArchive::Body &body);
    void noteWritten(StagedExtraction &staging, const QByteArrayList &components);

    QString m_destination;
    std::optional<QSet<QByteArray>> m_wanted;
    const ExtractOptions &m_options;
    QHash<QByteArray, QByteArrayList> m_extracted; // member key of each file written, to its components
    QList<QUrl> m_files;
    QHash<QByteArray, qsizetype> m_fileIndex; // final path to its place in m_files
    QList<ExtractResult::Skipped> m_skipped;
};

} // namespace Pelk
