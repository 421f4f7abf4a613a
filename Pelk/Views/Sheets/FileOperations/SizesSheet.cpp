/*
 * Measures a folder with a coroutine and shows a prompt, live counts or the finished tree.
 * startScan launches scan. Its progress reports travel through a relay to showProgress, which
 * stores the newest in m_progress, while the result is handed to the tree view before finishScan
 * is called. Both paths check the generation number the scan started with, so an outdated scan
 * changes nothing on screen. refreshResults works out what to show from isRunning, m_progress and
 * the view's tree, so these must be set before a refresh.
 */
#include "SizesSheet.h"

#include "SheetChrome.h"
#include "SizesTreeView.h"

#include "Models/FileOperations/LatestValueRelay.h"
#include "Platform/FileNameCodec.h"
#include "Sizes/SizesService.h"
#include "Views/FileList/FileRowTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace Pelk {

SizesSheet::SizesSheet(QUrl initialRoot, QWidget *parent)
    : ScanSheet(std::move(initialRoot),
                {QStringLiteral("Folder sizes sheet"), QStringLiteral("Folder Sizes"), QStringLiteral("sizes.scan"),
                 QStringLiteral("sizes.footer")},
                parent)
    , m_progressRow(new QWidget(this))
    , m_tree(new SizesTreeView(this))
{
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(12, 6, 12, 6);
    m_busy = new QProgressBar(m_progressRow);
    // With both ends at 0, QProgressBar shows a moving busy mark instead of a percentage; no total
    // is known during the walk.
    m_busy->setRange(0, 0);
    m_busy->setFixedSize(60, 8);
    m_busy->setTextVisible(false);
    progress->addWidget(m_busy);
    m_counts = SheetChrome::caption(QString(), m_progressRow);
    m_counts->setObjectName(QStringLiteral("sizes.progress"));
    progress->addWidget(m_counts);
    m_current = SheetChrome::caption(QString(), m_progressRow, true);
    // Ignored drops the label's own width hint, so a long file name cannot widen the sheet.
    m_current->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress->addWidget(m_current, 1);
    addBand(m_progressRow);

    auto *results = new QVBoxLayout;
    results->setContentsMargins(0, 0, 0, 0);
    m_placeholder = SheetChrome::caption(QStringLiteral("Press Scan to compute sizes."), this, true);
    m_placeholder->setContentsMargins(12, 12, 12, 12);
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    results->addWidget(m_placeholder);
    results->addWidget(m_tree, 1);
    auto *resultsHolder = new QWidget(this);
    resultsHolder->setLayout(results);
    setResults(resultsHolder);
    // Comes last: refreshResults uses m_counts, m_current and m_placeholder, which hold no valid
    // pointer until the lines above have run.
    refresh();
}

const std::optional<SizesTree> &SizesSheet::sizeTree() const
{
    return m_tree->tree();
}

QString SizesSheet::progressText() const
{
    // isHidden reads the row's own flag, so the answer is right even while the sheet itself is not
    // on screen.
    return m_progressRow->isHidden() ? QString() : m_counts->text();
}

QString SizesSheet::footerText() const
{
    return footer()->text();
}

QString SizesSheet::placeholderText() const
{
    return m_placeholder->isHidden() ? QString() : m_placeholder->text();
}

void SizesSheet::startScan(quint64 generation, QUrl root, CancellationToken token)
{
    scan(generation, std::move(root), std::move(token));
}

void SizesSheet::clearResults()
{
    m_tree->setTree(std::nullopt);
    m_progress = {};
}

QCoro::Task<> SizesSheet::scan(quint64 generation, QUrl root, CancellationToken token)
{
    // The sheet may be destroyed while the coroutine waits; this pointer then becomes null and
    // must be tested before a member is used.
    QPointer<SizesSheet> self(this);
    // Reports come once per file from the walk's thread; the newest reaches the screen once
    // per turn of the event loop, and only while this scan is the current one.
    auto relay = LatestValueRelay<SizesProgress>::make(this, [self, generation](const SizesProgress &progress) {
        if (self)
            self->showProgress(generation, progress);
    });
    auto service = std::make_shared<SizesService>();
    QFuture<SizesTree> measured = service->calculate(root, [relay](const SizesProgress &progress) { relay->publish(progress); }, token);
    Outcome<SizesTree> outcome = co_await outcomeOf(measured);
    // Closed before the check below, so that it also happens for a replaced scan or a destroyed
    // sheet.
    relay->close();
    // Only the current scan speaks: a cancelled or replaced one ends silently.
    if (!self || !isCurrentScan(generation))
        co_return;
    // A result that arrives after cancelling is dropped, yet finishScan still runs to end the
    // current scan.
    if (outcome.value && !token.isCancelled())
        m_tree->setTree(std::move(outcome.value));
    finishScan(outcome.failure);
}

void SizesSheet::showProgress(quint64 generation, const SizesProgress &progress)
{
    // The generation rejects another scan's reports; isRunning rejects a report delivered after
    // this scan has stopped.
    if (!isCurrentScan(generation) || !isRunning())
        return;
    m_progress = progress;
    refresh();
    Q_EMIT progressShown();
}

void SizesSheet::refreshResults()
{
    m_progressRow->setVisible(isRunning());
    m_counts->setText(QStringLiteral("Scanned %1 files · %2").arg(m_progress.scanned).arg(FileRowText::byteCount(m_progress.bytesSoFar)));
    m_current->setText(FileNameCodec::display(FileNameCodec::decode(m_progress.currentName)));
    const std::optional<SizesTree> &tree = m_tree->tree();
    m_tree->setVisible(tree.has_value());
    // While a first scan runs, neither tree nor placeholder shows, only the progress row.
    m_placeholder->setVisible(!tree && !isRunning());
    footer()->setText(tree ? QStringLiteral("Total: %1 · %2 items").arg(FileRowText::byteCount(tree->root().totalBytes())).arg(tree->root().itemCount())
                           : QString());
}

} // namespace Pelk
