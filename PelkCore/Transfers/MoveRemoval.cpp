#include "MoveRemoval.h"

#include "MoveRecord.h"
#include "TransferError.h"
#include "TransferPaths.h"

#include "Filesystem/HiddenNames.h"
#include "Platform/FileOps.h"

#include <QScopeGuard>

#include <algorithm>

namespace Pelk {

MoveRemoval::MoveRemoval(const QString &movesFolder, const QUuid &job)
    : m_record(movesFolder.isEmpty() ? QString() : MoveRecord::path(movesFolder, job))
{
}

void MoveRemoval::keepRecord(const CopiedItems &copied, const struct stat &copy) const
{
    MoveRecord{copied, copy.st_dev, copy.st_ino}.save(m_record);
}

void MoveRemoval::forgetRecord() const
{
    if (!m_record.isEmpty())
        MoveRecord::remove(m_record);
}

bool MoveRemoval::ownCopyStands(const QString &destination) const
{
    if (m_record.isEmpty())
        return false;
    const std::optional<MoveRecord> record = MoveRecord::load(m_record);
    if (!record)
        return false;
    const auto standing = TransferPaths::itemStat(destination);
    if (standing && record->isCopy(*standing))
        return true;
    MoveRecord::remove(m_record);
    return false;
}

TransferOutcome MoveRemoval::removeSource(const QString &source, const QString &destination, const CopiedItems &copied,
                                          std::optional<qint64> bytes) const
{
    return movedExcept(source, destination, FileOps::removeCopiedSource(source, copied, destination), bytes);
}

TransferOutcome MoveRemoval::movedExcept(const QString &source, const QString &destination, QList<KeptItem> kept,
                                         std::optional<qint64> bytes)
{
    if (!kept.isEmpty()) {
        // The row names the first few, the same each time.
        std::sort(kept.begin(), kept.end(), [](const KeptItem &a, const KeptItem &b) { return a.path < b.path; });
        return {TransferStatus::failed(TransferError::sourceKept(std::move(kept))), bytes};
    }
    HiddenNames::followMove(source, destination);
    return {TransferStatus::completed(), bytes};
}

// What the copy read comes from the record; a queue file of an older Pelk has none, and then
// only what the copy holds byte for byte goes.
TransferOutcome MoveRemoval::finishRemoval(const QString &source, const QString &destination, qint64 total) const
{
    auto forget = qScopeGuard([this] { forgetRecord(); });
    if (!TransferPaths::itemStat(source))
        return {TransferStatus::completed(), total};
    QList<KeptItem> kept;
    try {
        const std::optional<MoveRecord> record = m_record.isEmpty() ? std::nullopt : MoveRecord::load(m_record);
        const auto copy = TransferPaths::itemStat(destination);
        // The copy it made must still stand under the name and hold every item left: else the
        // source is all there is of what it lacks.
        if (!copy || (record && !record->isCopy(*copy)) || !TransferPaths::holds(destination, source))
            return {TransferStatus::failed(TransferError::verificationFailed()), std::nullopt};
        kept = FileOps::removeCopiedSource(source, record ? record->copied : TransferPaths::sameItems(destination, source),
                                           destination);
    } catch (const PelkError &error) {
        return {TransferStatus::failed(TransferError::underlying(error.message())), std::nullopt};
    }
    return movedExcept(source, destination, std::move(kept), total);
}

} // namespace Pelk
