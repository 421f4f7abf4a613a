#pragma once

#include "Duplicates/DuplicatesService.h"
#include "Models/FileOperations/ScanGeneration.h"
#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Pelk {

class AppState;

// Finds duplicate files under a folder, by name and size or by content, and lists each group
// of copies with a Reveal and a Trash button per copy. One scan at a time: a new scan or
// Cancel ends the one before, and only the current scan may publish its groups or clear the
// running state (a generation count), so a stale scan that ends late never hides a newer one.
class DuplicatesSheet : public QDialog
{
    Q_OBJECT
public:
    DuplicatesSheet(AppState *app, QUrl initialRoot, QWidget *parent = nullptr);
    ~DuplicatesSheet() override;

    QUrl root() const { return m_root; }
    void setRoot(const QUrl &root);
    DuplicatesService::Strategy strategy() const;
    void setStrategy(DuplicatesService::Strategy strategy);
    const QList<DuplicateGroup> &groups() const { return m_groups; }
    bool isRunning() const { return m_running; }
    QString errorText() const;
    QString statusText() const;
    QString summary() const;
    QPushButton *scanButton() const { return m_scan; }

    // Scan as the button does: starts a scan, or cancels the running one.
    void scanOrCancel();
    void run();
    void cancel();
    void reveal(const QUrl &url);
    void trash(const QUrl &url);
    static QString groupHeader(const DuplicateGroup &group);

Q_SIGNALS:
    void scanFinished();
    void trashFinished();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> scan(quint64 generation, QUrl root, DuplicatesService::Strategy strategy, CancellationToken token);
    QCoro::Task<> moveToTrash(QUrl url);
    void pick();
    void showGroups();
    void addCards(int count);
    QWidget *card(const DuplicateGroup &group);
    void refresh();

    AppState *m_app;
    QUrl m_root;
    QList<DuplicateGroup> m_groups;
    bool m_running = false;
    std::optional<QString> m_error;
    ScanGeneration m_generation;
    std::optional<CancellationSource> m_cancel;
    QLabel *m_rootPath;
    QComboBox *m_strategy;
    QPushButton *m_scan;
    QLabel *m_errorLine;
    QScrollArea *m_results;
    QVBoxLayout *m_cards;
    QWidget *m_statusRow;
    QProgressBar *m_busy;
    QLabel *m_status;
    QLabel *m_summary;
    int m_cardsShown = 0;
};

} // namespace Pelk
