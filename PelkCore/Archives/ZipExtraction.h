#pragma once

#include "ZipArchive.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace Pelk {

// The writing half of a ZIP extraction, once every check that needs no decoding has passed:
// members are decoded and written by several workers, each with its own reused buffers and
// its own descriptors into the destination. The first failure in directory order is the one
// reported; after a failure no new member is started.
class ZipExtraction
{
public:
    ZipExtraction(const ArchiveByteSource &source, const QString &destination,
                  const QList<const ZipArchive::CentralRecord *> &members, const QList<QStringList> &targets,
                  const ExtractOptions &options);

    // The written files in directory order.
    QList<QUrl> run();

private:
    void work();
    void fail(qsizetype index, std::exception_ptr error);

    const ArchiveByteSource &m_source;
    QString m_destination;
    const QList<const ZipArchive::CentralRecord *> &m_members;
    const QList<QStringList> &m_targets;
    const ExtractOptions &m_options;
    std::vector<std::optional<QString>> m_written;
    std::atomic<qsizetype> m_next{0};
    std::atomic<qint64> m_budget;
    std::atomic_bool m_stop{false};
    std::mutex m_errorMutex;
    qsizetype m_errorIndex = -1;
    std::exception_ptr m_error;
};

} // namespace Pelk
