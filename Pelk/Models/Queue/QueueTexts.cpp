#include "QueueTexts.h"

#include "Transfers/SyncPlan.h"

#include "Platform/ByteCountFormatter.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace Pelk::QueueTexts {

namespace {
const QString separator = QStringLiteral(" \u00B7 ");

QString stripBytes(qint64 bytes)
{
    return ByteCountFormatter::format(bytes, ByteCountFormatter::kilobytesToGigabytes);
}
} // namespace

QString paneSummary(const ItemsSummary &summary)
{
    if (!summary.readable)
        return QStringLiteral("\u2014");
    return QString::number(summary.items) + QStringLiteral(" items") + separator + stripBytes(summary.bytes);
}

QString selectionSummary(const ItemsSummary &summary)
{
    return QString::number(summary.items) + QStringLiteral(" selected") + separator + stripBytes(summary.bytes);
}

QString queueLabel(int activeCount, bool justCompletedPulse, double totalProgress)
{
    if (justCompletedPulse && activeCount == 0)
        return QStringLiteral("\u2713 Complete");
    if (activeCount == 0)
        return QStringLiteral("Idle");
    const int percent = int(std::round(totalProgress * 100.0));
    return QString::number(activeCount) + QStringLiteral(" transfers") + separator + QString::number(percent) + QLatin1Char('%');
}

QString hiddenBadge(bool showHidden)
{
    return showHidden ? QStringLiteral("Hidden visible") : QStringLiteral("Hidden");
}

QString panelSubtitle(int activeCount, int completedCount, int failedCount)
{
    QString text = QString::number(activeCount) + QStringLiteral(" active") + separator + QString::number(completedCount)
        + QStringLiteral(" completed");
    if (failedCount > 0)
        text += separator + QString::number(failedCount) + QStringLiteral(" failed");
    return text;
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
