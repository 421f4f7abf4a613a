#include "ZipExtraction.h"

#include "ArchiveError.h"
#include "ArchiveNames.h"
#include "ExtractionTarget.h"
#include "StagedExtraction.h"
#include "ZipMemberReader.h"

#include <Platform/FileSystemError.h>
#include <Platform/WorkPool.h>

#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace Pelk {

namespace {

constexpr qsizetype kMembersPerWorker = 16; // fewer members than this are not worth a thread
constexpr qsizetype kRun = 8; // members a worker takes at once
constexpr int kMaxWorkers = 8;
// What one worker holds while it decodes: an input and an output chunk and zlib's window.
constexpr qint64 kWorkerBytes = 2 * ZipMemberReader::chunkSize + (qint64(64) << 10);

} // namespace

ZipExtraction::ZipExtraction(const ArchiveByteSource &source, const QString &destination,
                             const QList<ZipArchive::CentralRecord> &records,
                             const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
    : m_source(source), m_destination(destination), m_options(options)
{
    choose(records, entries);
}

void ZipExtraction::choose(const QList<ZipArchive::CentralRecord> &records,
                           const std::optional<QList<ArchiveEntry>> &entries)
{
    QSet<QByteArray> wanted;
    if (entries) {
        for (const ArchiveEntry &entry : *entries)
            wanted.insert(entry.rawPath());
    }
    std::vector<Member> chosen;
    QHash<QByteArray, size_t> lastFile;
    for (const ZipArchive::CentralRecord &record : records) {
        if (entries && !wanted.contains(record.entry.rawPath()))
            continue;
        const ZipArchive::MemberKind kind = ZipArchive::kindOf(record);
        if (kind != ZipArchive::MemberKind::file && kind != ZipArchive::MemberKind::folder) {
            m_skipped.append(ExtractResult::Skipped{record.entry.path, ExtractResult::Skipped::Kind::symbolicLink});
            continue;
        }
        Member member{&record, ExtractionTarget::safeComponents(record.entry.pathBytes, record.entry.path)};
        if (kind == ZipArchive::MemberKind::file)
            lastFile.insert(member.components.join('/'), chosen.size());
        chosen.push_back(std::move(member));
    }
    // A name that comes twice: the last member of it is the one written.
    for (size_t i = 0; i < chosen.size(); ++i) {
        const bool isFile = !(ZipArchive::kindOf(*chosen[i].record) == ZipArchive::MemberKind::folder);
        if (!isFile || lastFile.value(chosen[i].components.join('/')) == i)
            m_members.push_back(std::move(chosen[i]));
    }
    m_written.assign(m_members.size(), 0);
}

void ZipExtraction::refuseFileFolderClashes() const
{
    // Which of a file and a folder of one name would win depends on the order the workers
    // meet them in; the archive is refused instead, the same way every time.
    QSet<QByteArray> folders;
    for (const Member &member : m_members) {
        const bool isFolder = ZipArchive::kindOf(*member.record) == ZipArchive::MemberKind::folder;
        const qsizetype depth = isFolder ? member.components.size() : member.components.size() - 1;
        for (qsizetype i = 1; i <= depth; ++i)
            folders.insert(member.components.first(i).join('/'));
    }
    for (const Member &member : m_members) {
        if (ZipArchive::kindOf(*member.record) == ZipArchive::MemberKind::file && folders.contains(member.components.join('/'))) {
            QString path = m_destination;
            for (const QByteArray &piece : member.components)
                path += QLatin1Char('/') + ArchiveNames::display(piece);
            throw FileSystemError(ENOTDIR, path, FileSystemError::Operation::Create);
        }
    }
}

void ZipExtraction::refuseOverlaps()
{
    // Members that share bytes are the mark of the overlapping-file bomb: no writer makes them.
    struct Range
    {
        qint64 start;
        qint64 end;
        const ZipArchive::CentralRecord *record;
        bool operator<(const Range &other) const { return start < other.start; }
    };
    std::vector<Range> ranges;
    ranges.reserve(m_members.size());
    QByteArray buffer;
    for (Member &member : m_members) {
        if (ZipArchive::kindOf(*member.record) == ZipArchive::MemberKind::folder)
            continue;
        const ZipArchive::CentralRecord &record = *member.record;
        try {
            member.dataStart = ZipArchive::dataOffset(record, m_source, buffer); // kept: each local header is read once
        } catch (const ArchiveError &error) {
            throw error.inMember(record.entry.path);
        }
        ranges.push_back(Range{record.localHeaderOffset, member.dataStart + record.compressedSize, &record});
    }
    std::stable_sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].start < ranges[i - 1].end)
            throw ArchiveError::corruptedArchive(QStringLiteral("overlapping members")).inMember(ranges[i].record->entry.path);
    }
}

ExtractResult ZipExtraction::run()
{
    refuseFileFolderClashes();
    refuseOverlaps();
    StagedExtraction staging(m_destination, m_options.replaceExisting, m_options.journal);
    // ZIP64 sizes reach 2^63: the sum stops at the largest figure rather than wrapping.
    qint64 total = 0;
    for (const Member &member : m_members) {
        const qint64 size = member.record->entry.isDirectory ? 0 : member.record->uncompressedSize;
        total = size > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + size;
    }
    staging.space().check(total);

    const qsizetype byBudget = qsizetype(std::max<qint64>(1, m_options.memoryBudget / kWorkerBytes));
    const qsizetype workers = std::clamp<qsizetype>(qsizetype(m_members.size()) / kMembersPerWorker, 1,
                                                    std::min<qsizetype>({kMaxWorkers, QThread::idealThreadCount(), byBudget}));
    QList<QFuture<void>> helpers;
    for (qsizetype i = 1; i < workers; ++i)
        helpers.append(WorkPool::run(WorkPool::io(), [this, &staging] { work(&staging); }));
    work(&staging);
    for (QFuture<void> &helper : helpers)
        WorkPool::waitFor(helper);
    if (m_error)
        std::rethrow_exception(m_error);
    staging.commit();

    ExtractResult result;
    result.destination = staging.finalPath({});
    for (size_t i = 0; i < m_members.size(); ++i) {
        if (m_written[i])
            result.writtenPaths.append(m_members[i].components.join('/'));
    }
    result.skipped = m_skipped;
    return result;
}

void ZipExtraction::fail(qsizetype index, std::exception_ptr error)
{
    const std::lock_guard lock(m_errorMutex);
    if (m_errorIndex < 0 || index < m_errorIndex) {
        m_errorIndex = index;
        m_error = std::move(error);
        m_stopAt = index;
    }
}

void ZipExtraction::work(StagedExtraction *staging)
{
    std::optional<ExtractionTarget> target;
    QByteArray input;
    QByteArray output;
    const qsizetype count = qsizetype(m_members.size());
    // Members are taken a run at a time: neighbours mostly share a folder, whose open chain
    // the worker keeps. Runs are taken in order, so after a failure every member before it
    // has been taken and is finished, and none after it is started.
    for (qsizetype run = m_next.fetch_add(kRun); run < std::min(count, m_stopAt.load()); run = m_next.fetch_add(kRun)) {
        for (qsizetype i = run; i < std::min({count, run + kRun, m_stopAt.load()}); ++i)
            workOn(i, *staging, target, input, output);
    }
}

void ZipExtraction::workOn(qsizetype i, StagedExtraction &staging, std::optional<ExtractionTarget> &target,
                           QByteArray &input, QByteArray &output)
{
    try {
        m_options.token.throwIfCancelled();
        if (!target)
            target.emplace(staging.target().root(), m_destination, true, &staging.space());
        const Member &member = m_members[size_t(i)];
        const ZipArchive::CentralRecord &record = *member.record;
        if (ZipArchive::kindOf(record) == ZipArchive::MemberKind::folder) {
            target->makeFolder(member.components, record.entry.path);
            return;
        }
        ZipMemberReader reader(record, member.dataStart, m_source, input, output);
        target->writeFile(member.components, record.entry.path, [&reader] { return reader.next(); },
                          record.entry.modifiedDate);
        m_written[size_t(i)] = 1;
    } catch (const ArchiveError &error) {
        fail(i, std::make_exception_ptr(error.inMember(m_members[size_t(i)].record->entry.path)));
    } catch (...) {
        fail(i, std::current_exception());
    }
}

} // namespace Pelk
