#include "ZipExtraction.h"

#include "ArchiveError.h"
#include "ExtractionTarget.h"

#include <Platform/WorkPool.h>

#include <QThread>

namespace Pelk {

namespace {
constexpr qsizetype kMembersPerWorker = 16; // fewer members than this are not worth a thread
constexpr int kMaxWorkers = 8;
} // namespace

ZipExtraction::ZipExtraction(const ArchiveByteSource &source, const QString &destination,
                             const QList<const ZipArchive::CentralRecord *> &members, const QList<QStringList> &targets,
                             const ExtractOptions &options)
    : m_source(source), m_destination(destination), m_members(members), m_targets(targets), m_options(options),
      m_written(size_t(members.size())), m_budget(options.inflateLimit)
{
}

QList<QUrl> ZipExtraction::run()
{
    const qsizetype workers = std::clamp<qsizetype>(m_members.size() / kMembersPerWorker, 1,
                                                    std::min(kMaxWorkers, QThread::idealThreadCount()));
    QList<QFuture<void>> helpers;
    for (qsizetype i = 1; i < workers; ++i)
        helpers.append(WorkPool::run(WorkPool::io(), [this] { work(); }));
    work();
    for (QFuture<void> &helper : helpers)
        helper.waitForFinished();
    if (m_error)
        std::rethrow_exception(m_error);
    QList<QUrl> written;
    for (const std::optional<QString> &path : m_written) {
        if (path)
            written.append(QUrl::fromLocalFile(*path));
    }
    return written;
}

void ZipExtraction::fail(qsizetype index, std::exception_ptr error)
{
    m_stop = true;
    const std::lock_guard lock(m_errorMutex);
    if (m_errorIndex < 0 || index < m_errorIndex) {
        m_errorIndex = index;
        m_error = std::move(error);
    }
}

void ZipExtraction::work()
{
    std::optional<ExtractionTarget> target;
    QByteArray compressed;
    QByteArray contents;
    for (qsizetype i = m_next++; i < m_members.size() && !m_stop; i = m_next++) {
        try {
            m_options.token.throwIfCancelled();
            if (!target)
                target.emplace(m_destination, m_options.replaceExisting);
            const ZipArchive::CentralRecord &record = *m_members[i];
            if (record.entry.isDirectory) {
                target->makeFolder(m_targets[i], record.entry.path);
                continue;
            }
            const QByteArrayView data = ZipArchive::readPayload(record, m_source, m_budget.load(), compressed, contents);
            if ((m_budget -= data.size()) < 0)
                throw ArchiveError::compressionFailed(QStringLiteral("inflated data exceeds limit"));
            m_written[size_t(i)] = target->writeFile(m_targets[i], record.entry.path, data, record.entry.modifiedDate);
        } catch (...) {
            fail(i, std::current_exception());
        }
    }
}

} // namespace Pelk
