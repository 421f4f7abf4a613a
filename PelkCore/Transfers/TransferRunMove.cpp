// The parts of a move's run that deal with its source once its copy stands: what stays, the
// record of what the copy read, and a run taken up after the process ended.
#include "TransferRun.h"

#include "MoveRecord.h"
#include "TransferPaths.h"

#include "Filesystem/HiddenNames.h"
#include "Platform/FileOps.h"

#include <QScopeGuard>

#include <algorithm>

namespace Pelk {

// A move's end: done when nothing stayed; else failed, naming what stayed (the rest moved).
TransferRun::Outcome TransferRun::movedExcept(const QString &source, const QString &destination, const QStringList &kept,
                                              std::optional<qint64> bytes)
{
    if (!kept.isEmpty()) {
        QStringList sorted = kept;
        std::sort(sorted.begin(), sorted.end()); // the row names the first few, the same each time
        return {TransferStatus::failed(TransferError::changedAfterCopy(sorted)), bytes};
    }
    HiddenNames::followMove(source, destination);
    return {TransferStatus::completed(), bytes};
}

QString TransferRun::recordPath() const
{
    return m_core->movesFolder.isEmpty() ? QString() : MoveRecord::path(m_core->movesFolder, m_job.id);
}

bool TransferRun::ownCopyStands(const QString &destination)
{
    const QString path = recordPath();
    if (path.isEmpty())
        return false;
    const std::optional<MoveRecord> record = MoveRecord::load(path);
    if (!record)
        return false;
    const auto standing = TransferPaths::itemStat(destination);
    if (standing && record->isCopy(*standing))
        return true;
    MoveRecord::remove(path);
    return false;
}

// The rest of a move whose copy the last process had committed: what is left of the source
// goes, item by item, where it is still what the copy read (its record says what that was; a
// queue file of an older Pelk has none, and then only what the copy holds byte for byte
// goes). The copy is never made again.
TransferRun::Outcome TransferRun::finishRemoval(const QString &source, const QString &destination)
{
    const qint64 total = m_job.bytesTotal.value_or(0);
    const QString path = recordPath();
    auto forgetRecord = qScopeGuard([&path] {
        if (!path.isEmpty())
            MoveRecord::remove(path);
    });
    if (!TransferPaths::itemStat(source))
        return {TransferStatus::completed(), total};
    QStringList kept;
    try {
        const std::optional<MoveRecord> record = path.isEmpty() ? std::nullopt : MoveRecord::load(path);
        const auto copy = TransferPaths::itemStat(destination);
        // The copy it made must still stand under the name and hold every item left: else the
        // source is all there is of what it lacks.
        if (!copy || (record && !record->isCopy(*copy)) || !TransferPaths::holds(destination, source))
            return {TransferStatus::failed(TransferError::verificationFailed()), std::nullopt};
        kept = FileOps::removeCopiedSource(source, record ? record->copied : TransferPaths::sameItems(destination, source));
    } catch (const PelkError &error) {
        return {TransferStatus::failed(TransferError::underlying(error.message())), std::nullopt};
    }
    return movedExcept(source, destination, kept, total);
}

} // namespace Pelk
