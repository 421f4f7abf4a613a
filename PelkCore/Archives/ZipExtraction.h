#pragma once

#include "ZipArchive.h"

#include <QByteArrayList>
#include <QList>

#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace Pelk {

class ExtractionTarget;
class StagedExtraction;

// One ZIP extraction. Before anything is written it chooses the members (the last of a name
// wins, links and special files are passed over), checks every path, refuses a file and a
// folder of one name, refuses overlapping member data and checks the recorded sizes against
// the free space. Then workers decode members side by side into a staged folder, each through
// its own fixed buffers (their number follows the memory budget), and the staged tree moves
// into place. The first failure in directory order is the one reported; after a failure no
// new member is started.
class ZipExtraction
{
public:
    ZipExtraction(const ArchiveByteSource &source, const QString &destination,
                  const QList<ZipArchive::CentralRecord> &records, const std::optional<QList<ArchiveEntry>> &entries,
                  const ExtractOptions &options);

    ExtractResult run();

private:
    struct Member
    {
        const ZipArchive::CentralRecord *record;
        QByteArrayList components;
        qint64 dataStart = -1; // where a file's data start, after its local header
    };

    void choose(const QList<ZipArchive::CentralRecord> &records, const std::optional<QList<ArchiveEntry>> &entries);
    void refuseFileFolderClashes() const;
    void refuseOverlaps();
    void work(StagedExtraction *staging);
    void workOn(qsizetype index, StagedExtraction &staging, std::optional<ExtractionTarget> &target, QByteArray &input,
                QByteArray &output);
    void fail(qsizetype index, std::exception_ptr error);

    const ArchiveByteSource &m_source;
    QString m_destination;
    const ExtractOptions &m_options;
    std::vector<Member> m_members; // folders and the files to write, in directory order
    QList<ExtractResult::Skipped> m_skipped;
    std::vector<char> m_written;
    std::atomic<qsizetype> m_next{0};
    std::atomic<qsizetype> m_stopAt{std::numeric_limits<qsizetype>::max()}; // the first failed member: none from it on starts
    std::mutex m_errorMutex;
    qsizetype m_errorIndex = -1;
    std::exception_ptr m_error;
};

} // namespace Pelk
