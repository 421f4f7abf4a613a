#pragma once

#include "ScanSheet.h"
#include "Sizes/SizesTree.h"

class QLabel;
class QProgressBar;

namespace Pelk {

class SizesTreeView;

// Measures a folder tree: a live count of files and bytes while the scan runs, then the tree
// with each item's size and its share of the whole. Only the current scan may publish its
// progress, so the reports of a cancelled scan never overwrite the counters of the next.
class SizesSheet : public ScanSheet
{
    Q_OBJECT
public:
    explicit SizesSheet(QUrl initialRoot, QWidget *parent = nullptr);

    const std::optional<SizesTree> &sizeTree() const;
    QString progressText() const;
    QString footerText() const;
    QString placeholderText() const;
    SizesTreeView *tree() const { return m_tree; }
    qint64 scanned() const { return m_progress.scanned; }

Q_SIGNALS:
    void progressShown();

protected:
    void startScan(quint64 generation, QUrl root, CancellationToken token) override;
    void clearResults() override;
    void refreshResults() override;

private:
    QCoro::Task<> scan(quint64 generation, QUrl root, CancellationToken token);
    void showProgress(quint64 generation, const SizesProgress &progress);

    SizesProgress m_progress;
    QWidget *m_progressRow;
    QProgressBar *m_busy;
    QLabel *m_counts;
    QLabel *m_current;
    QLabel *m_placeholder;
    SizesTreeView *m_tree;
};

} // namespace Pelk
