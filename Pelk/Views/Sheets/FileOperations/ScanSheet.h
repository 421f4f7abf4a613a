#pragma once

#include "Models/FileOperations/ScanGeneration.h"
#include "Platform/CancellationToken.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Pelk {

// The frame of a sheet that scans a folder tree (folder sizes, duplicates): the folder and its
// Choose… button, a Scan button that turns into Cancel while a scan runs, an inline failure
// line, the results and a footer with Close. One scan at a time: a new scan or Cancel ends the
// one before, and only the current scan (a generation count) may publish its results or clear
// the running state, so a stale scan that ends late never hides a newer one.
class ScanSheet : public QDialog
{
    Q_OBJECT
public:
    ~ScanSheet() override;

    QUrl root() const { return m_root; }
    void setRoot(const QUrl &root);
    bool isRunning() const { return m_running; }
    QString errorText() const;
    QPushButton *scanButton() const { return m_scan; }

    // Scan as the button does: starts a scan, or cancels the running one.
    void scanOrCancel();
    void run();
    void cancel();

Q_SIGNALS:
    void scanFinished();

protected:
    struct Names
    {
        QString accessibleName; // of the sheet
        QString title;
        QString scanObjectName;
        QString footerObjectName;
    };
    ScanSheet(QUrl initialRoot, const Names &names, QWidget *parent);

    // Controls placed between the folder and the Scan button.
    void addControl(QWidget *control);
    // A band placed between the controls and the failure line.
    void addBand(QWidget *band);
    // The results area, below the failure line; it takes the sheet's spare height.
    void setResults(QWidget *results);
    QLabel *footer() const { return m_footer; }

    // The scan itself, started by run() with its generation and cancellation; it reports its
    // end through finishScan().
    virtual void startScan(quint64 generation, QUrl root, CancellationToken token) = 0;
    // The previous scan's results go when a new scan starts or the folder changes.
    virtual void clearResults() = 0;
    // Brings the sheet's own parts up to date; the frame's parts are done by refresh().
    virtual void refreshResults() = 0;

    bool isCurrentScan(quint64 generation) const { return m_generation.isCurrent(generation); }
    // Ends the current scan: the running state clears and the failure, if any, shows.
    void finishScan(std::optional<QString> failure);
    void setFailure(std::optional<QString> failure);
    void refresh();

    // What a scan's future gave: its value, nothing when it was cancelled, or the failure's
    // sentence.
    template<typename T>
    struct Outcome
    {
        std::optional<T> value;
        std::optional<QString> failure;
    };
    template<typename T>
    static QCoro::Task<Outcome<T>> outcomeOf(QFuture<T> future)
    {
        Outcome<T> outcome;
        try {
            outcome.value = co_await WorkPool::joining(future);
        } catch (const CancelledError &) {
        } catch (...) {
            outcome.failure = describe(std::current_exception());
        }
        co_return outcome;
    }

    void hideEvent(QHideEvent *event) override;

private:
    static QString describe(std::exception_ptr error);
    void pick();

    QUrl m_root;
    bool m_running = false;
    std::optional<QString> m_error;
    ScanGeneration m_generation;
    std::optional<CancellationSource> m_cancel;
    QVBoxLayout *m_column;
    QHBoxLayout *m_controls;
    QLabel *m_rootPath;
    QPushButton *m_scan;
    QLabel *m_errorLine;
    QWidget *m_errorBand;
    QLabel *m_footer;
};

} // namespace Pelk
