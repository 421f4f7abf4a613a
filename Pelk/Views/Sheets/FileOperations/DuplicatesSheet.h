#pragma once

#include "Duplicates/DuplicatesService.h"
#include "ScanSheet.h"

#include <QList>

class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace Pelk {

class AppState;

// Finds duplicate files under a folder, by name and size or by content, and lists each group
// of copies with a Reveal and a Trash button per copy.
class DuplicatesSheet : public ScanSheet
{
    Q_OBJECT
public:
    DuplicatesSheet(AppState *app, QUrl initialRoot, QWidget *parent = nullptr);

    DuplicatesService::Strategy strategy() const;
    void setStrategy(DuplicatesService::Strategy strategy);
    const QList<DuplicateGroup> &groups() const { return m_groups; }
    QString statusText() const;
    QString summary() const;

    void reveal(const QUrl &url);
    void trash(const QUrl &url);
    static QString groupHeader(const DuplicateGroup &group);

Q_SIGNALS:
    void trashFinished();

protected:
    void startScan(quint64 generation, QUrl root, CancellationToken token) override;
    void clearResults() override;
    void refreshResults() override;

private:
    QCoro::Task<> scan(quint64 generation, QUrl root, DuplicatesService::Strategy strategy, CancellationToken token);
    QCoro::Task<> moveToTrash(QUrl url);
    void showGroups();
    void addCards(int count);
    QWidget *card(const DuplicateGroup &group);

    AppState *m_app;
    QList<DuplicateGroup> m_groups;
    QComboBox *m_strategy;
    QScrollArea *m_results;
    QVBoxLayout *m_cards;
    QWidget *m_statusRow;
    QProgressBar *m_busy;
    QLabel *m_status;
    int m_cardsShown = 0;
};

} // namespace Pelk
