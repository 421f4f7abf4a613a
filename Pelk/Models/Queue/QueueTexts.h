#pragma once

#include "FolderSummaryCache.h"

#include "Transfers/TransferJob.h"

#include <QList>

#include <QString>

#include <optional>

namespace Pelk {

struct SyncPlan;

// The texts of the queue strip, the queue panel and the folder sync sheet, apart from the
// widgets that show them. Counts are plain decimal digits without grouping; byte counts go
// through the shared ByteCountFormatter.
namespace QueueTexts {

// "4 items · 5 KB" ("items" also for one); the em dash for a folder that can't be listed.
QString paneSummary(const ItemsSummary &summary);
// "2 selected · 3 KB".
QString selectionSummary(const ItemsSummary &summary);
// "✓ Complete" while the pulse is on and nothing is active, "Idle" with nothing active, else
// "3 transfers · 42%" ("transfers" also for one).
QString queueLabel(int activeCount, bool justCompletedPulse, double totalProgress);
QString hiddenBadge(bool showHidden); // "Hidden visible" or "Hidden"

// "2 active · 5 completed", then " · 1 failed" when any failed, " · 1 skipped" when any were
// skipped and " · 1 cancelled" when the user cancelled any.
QString panelSubtitle(int activeCount, int completedCount, int failedCount, int skippedCount = 0, int cancelledCount = 0);
// What the window says of jobs skipped because their destination existed: "1 item skipped:
// big.bin exists", "3 items skipped: a.txt, b.txt and c.txt exist", "5 items skipped: a.txt,
// b.txt, c.txt and 2 more exist".
QString skippedMessage(const QList<TransferJob> &skipped);
// Why a failed job failed, as its row says it: the error's sentence, naming the item ("“a.txt”
// couldn’t be copied because there is no such file."; for a move that left what changed after
// it was copied, what stayed: "“Photos” was moved except for 2 items that changed after they
// were copied and stay where they were: “a.txt” and “b.txt”."); empty for a job that did not
// fail or that the user cancelled.
QString failureReason(const TransferJob &job);
// What a job brought back from the queue's file waits for, as its row says it: "Interrupted ·
// Resume starts it again" when its run had begun, "Interrupted · Copy complete · Resume
// finishes removing the original" for a move whose copy had been committed, else "Waiting for
// Resume"; empty once the queue has started its first pass.
QString restoredNote(const TransferJob &job);
// The strip's word on jobs whose run the end of the last process cut short: "1 transfer was
// interrupted", "4 transfers were interrupted".
QString interruptedNotice(int count);
// The question before a quit stops transfers: "Quit and stop 1 transfer?", "Quit and stop 3
// transfers?", and what it means for them: what a job has written is removed, but a move
// whose copy is complete (one of `finishingMoves`) keeps its copy and only finishes removing
// its source.
QString quitQuestion(int count);
QString quitDetail(int count, int finishingMoves = 0);
// "Unlimited", "3.2 MB/s", "250 KB/s".
QString bandwidthLabel(std::optional<qint64> bytesPerSecond);
// The slider stands for 10^(5 + 3v) bytes per second; 0.001 or less for no cap.
std::optional<qint64> bandwidthForSlider(double position);
double sliderForBandwidth(std::optional<qint64> bytesPerSecond);

// "3 copy · 0 delete · 1 conflict", "0 copy · 0 delete · 0 conflicts".
QString planSummary(const SyncPlan &plan);

} // namespace QueueTexts

} // namespace Pelk
