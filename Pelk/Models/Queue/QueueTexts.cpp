#include "QueueTexts.h"

#include "Transfers/SyncPlan.h"

#include "Models/AppState/LocalURL.h"
#include "Platform/ByteCountFormatter.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/PathNames.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace Pelk::QueueTexts {

namespace {
const QString separator = QStringLiteral(" \u00B7 ");

QString stripBytes(qint64 bytes)
{
    return ByteCountFormatter::format(bytes, ByteCountFormatter::kilobytesToGigabytes);
}

// A count as the locale groups its digits ("100,000").
QString count(qint64 number)
{
    return QLocale().toString(number);
}
} // namespace

QString paneSummary(const ItemsSummary &summary)
{
    if (!summary.readable)
        return QStringLiteral("\u2014");
    return count(summary.items) + (summary.items == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) + separator + stripBytes(summary.bytes);
}

QString selectionSummary(const ItemsSummary &summary)
{
    return count(summary.items) + QStringLiteral(" selected") + separator
        + (summary.sizeKnown ? stripBytes(summary.bytes) : QStringLiteral("\u2014"));
}

QString queueLabel(int activeCount, bool justCompletedPulse, double totalProgress)
{
    if (justCompletedPulse && activeCount == 0)
        return QStringLiteral("\u2713 Complete");
    if (activeCount == 0)
        return QStringLiteral("Idle");
    const int percent = int(std::round(totalProgress * 100.0));
    return QString::number(activeCount) + (activeCount == 1 ? QStringLiteral(" transfer") : QStringLiteral(" transfers")) + separator + QString::number(percent) + QLatin1Char('%');
}

QString hiddenBadge(bool showHidden)
{
    return showHidden ? QStringLiteral("Hidden visible") : QStringLiteral("Hidden");
}

QString panelSubtitle(int activeCount, int completedCount, int failedCount, int skippedCount, int cancelledCount)
{
    QString text = QString::number(activeCount) + QStringLiteral(" active") + separator + QString::number(completedCount)
        + QStringLiteral(" completed");
    if (failedCount > 0)
        text += separator + QString::number(failedCount) + QStringLiteral(" failed");
    if (skippedCount > 0)
        text += separator + QString::number(skippedCount) + QStringLiteral(" skipped");
    if (cancelledCount > 0)
        text += separator + QString::number(cancelledCount) + QStringLiteral(" cancelled");
    return text;
}

QString skippedMessage(const QList<TransferJob> &skipped)
{
    constexpr qsizetype namedAtMost = 3;
    QStringList names;
    for (qsizetype i = 0; i < skipped.size() && i < namedAtMost; ++i) {
        const std::optional<QString> path = LocalURL::cleanPath(skipped.at(i).destination);
        names << FileNameCodec::display(path ? PathNames::lastComponent(*path) : skipped.at(i).destination.fileName());
    }
    const qsizetype count = skipped.size();
    QString list;
    if (count > namedAtMost)
        list = names.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(count - namedAtMost);
    else if (names.size() > 1)
        list = names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    else
        list = names.value(0);
    return (count == 1 ? QStringLiteral("1 item skipped: ") : QStringLiteral("%1 items skipped: ").arg(count)) + list
        + (count == 1 ? QStringLiteral(" exists") : QStringLiteral(" exist"));
}

QString failureReason(const TransferJob &job)
{
    const std::optional<TransferError> &error = job.status.error();
    if (job.status.kind() != TransferStatus::Kind::failed || !error)
        return {};
    const QString source = LocalURL::cleanPath(job.source).value_or(job.source.toString());
    const QString destination = LocalURL::cleanPath(job.destination).value_or(job.destination.toString());
    const QString shownName = FileNameCodec::display(PathNames::lastComponent(source));
    const QString name = u'\u201c' + shownName + u'\u201d';
    const auto operation = job.kind == TransferKind::move ? FileSystemError::Operation::Move : FileSystemError::Operation::Copy;
    switch (error->kind()) {
    case TransferError::Kind::cancelled:
        return {}; // the badge says "Cancelled": the user's own doing, no failure
    case TransferError::Kind::underlying:
        return error->underlyingMessage().isEmpty() ? name + QStringLiteral(" couldn\u2019t be transferred.") : error->message();
    case TransferError::Kind::sourceMissing:
        return FileSystemError(ENOENT, source, operation).message();
    case TransferError::Kind::destinationExists:
        return FileSystemError(EEXIST, destination, operation).message();
    case TransferError::Kind::verificationFailed:
        if (job.kind == TransferKind::copy)
            return name + QStringLiteral(" wasn\u2019t copied because it changed during the copy.");
        return name + QStringLiteral(" wasn\u2019t moved because its copy didn\u2019t match it; the original stays where it was.");
    case TransferError::Kind::unsupportedFileType:
        return name + QStringLiteral(" can\u2019t be copied or moved because it isn\u2019t a file, a folder or a link.");
    case TransferError::Kind::changedAfterCopy:
        return SourceKeptError::sentence(shownName, error->kept());
    }
    return {};
}

QString restoredNote(const TransferJob &job)
{
    if (!job.restored || !job.status.isLive())
        return {};
    if (!job.interrupted)
        return QStringLiteral("Waiting for Resume");
    // A move cut short after its copy was committed is never copied again: Resume only takes
    // away what is left of its source.
    if (job.kind == TransferKind::move && job.phase == TransferPhase::removingSource)
        return QStringLiteral("Interrupted") + separator + QStringLiteral("Copy complete") + separator
            + QStringLiteral("Resume finishes removing the original");
    return QStringLiteral("Interrupted") + separator + QStringLiteral("Resume starts it again");
}

QString interruptedNotice(int count)
{
    return count == 1 ? QStringLiteral("1 transfer was interrupted")
                      : QStringLiteral("%1 transfers were interrupted").arg(count);
}

QString quitQuestion(int count)
{
    return count == 1 ? QStringLiteral("Quit and stop 1 transfer?") : QStringLiteral("Quit and stop %1 transfers?").arg(count);
}

QString quitDetail(int count, int finishingMoves)
{
    if (finishingMoves > 0 && finishingMoves >= count) {
        if (count == 1)
            return QStringLiteral("Its copy is complete and it stops while removing the original: the copy stays. It stays "
                                  "in the queue: Resume finishes removing the original the next time Pelk opens.");
        return QStringLiteral("Their copies are complete and they stop while removing the originals: the copies stay. "
                              "They stay in the queue: Resume finishes removing the originals the next time Pelk opens.");
    }
    if (finishingMoves > 0)
        return QStringLiteral("They stop, and what they have written so far is removed, except where a move\u2019s copy is "
                              "complete: that copy stays. They stay in the queue: Resume starts them again the next time "
                              "Pelk opens, and finishes removing the original of such a move.");
    if (count == 1)
        return QStringLiteral("It stops, and what it has written so far is removed. It stays in the queue: Resume starts it "
                              "again the next time Pelk opens.");
    return QStringLiteral("They stop, and what they have written so far is removed. They stay in the queue: Resume starts "
                          "them again the next time Pelk opens.");
}

QString bandwidthLabel(std::optional<qint64> bytesPerSecond)
{
    if (!bytesPerSecond || *bytesPerSecond <= 0)
        return QStringLiteral("Unlimited");
    const QLocale locale;
    if (*bytesPerSecond >= 1'000'000)
        return locale.toString(double(*bytesPerSecond) / 1e6, 'f', 1) + QStringLiteral(" MB/s");
    return locale.toString(double(*bytesPerSecond) / 1e3, 'f', 0) + QStringLiteral(" KB/s");
}

std::optional<qint64> bandwidthForSlider(double position)
{
    if (position <= 0.001)
        return std::nullopt;
    return qint64(std::pow(10.0, 3.0 * std::min(position, 1.0) + 5.0));
}

double sliderForBandwidth(std::optional<qint64> bytesPerSecond)
{
    if (!bytesPerSecond || *bytesPerSecond < 1)
        return 0.0;
    return std::clamp((std::log10(double(*bytesPerSecond)) - 5.0) / 3.0, 0.0, 1.0);
}

QString planSummary(const SyncPlan &plan)
{
    const qsizetype copies = plan.toCopyLeftToRight.size() + plan.toCopyRightToLeft.size();
    const qsizetype deletions = plan.toDeleteLeft.size() + plan.toDeleteRight.size();
    const qsizetype conflicts = plan.conflicts.size();
    return QString::number(copies) + QStringLiteral(" copy") + separator + QString::number(deletions) + QStringLiteral(" delete")
        + separator + QString::number(conflicts) + (conflicts == 1 ? QStringLiteral(" conflict") : QStringLiteral(" conflicts"));
}

} // namespace Pelk::QueueTexts
