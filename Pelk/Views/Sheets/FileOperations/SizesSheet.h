#pragma once

#include "Models/FileOperations/ScanGeneration.h"
#include "Platform/CancellationToken.h"
#include "Sizes/SizesNode.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Pelk {

class SizesTreeView;

// Measures a folder tree: a live count of files and bytes while the scan runs, then the tree
// with each item's size and its share of the whole. One scan at a time; only the current
// scan (a generation count) may publish progress, its tree or clear the running state, so
// the reports of a cancelled scan never overwrite the counters of the next.
class SizesSheet : public QDialog
{
    Q_OBJECT
public:
    explicit SizesSheet(QUrl initialRoot, QWidget *parent = nullptr);
    ~SizesSheet() override;

    QUrl root() const { return m_root; }
    void setRoot(const QUrl &root);
    bool isRunning() const { return m_running; }
    const std::optional<SizesNode> &rootNode() const;
    QString progressText() const;
    QString footerText() const;
    QString errorText() const;
    QString placeholderText() const;
    QPushButton *scanButton() const { return m_scan; }
    SizesTreeView *tree() const { return m_tree; }
    qint64 scanned() const { return m_progress.scanned; }

    void scanOrCancel();
    void run();
    void cancel();

Q_SIGNALS:
    void scanFinished();
    void progressShown();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> scan(quint64 generation, QUrl root, CancellationToken token);
    void showProgress(quint64 generation, const SizesProgress &progress);
    void pick();
    void refresh();

    QUrl m_root;
    bool m_running = false;
    std::optional<QString> m_error;
    SizesProgress m_progress;
    ScanGeneration m_generation;
    std::optional<CancellationSource> m_cancel;
    QLabel *m_rootPath;
    QPushButton *m_scan;
    QWidget *m_progressRow;
    QProgressBar *m_busy;
    QLabel *m_counts;
    QLabel *m_current;
    QLabel *m_errorLine;
    QLabel *m_placeholder;
    SizesTreeView *m_tree;
    QLabel *m_footer;
};

} // namespace Pelk
