#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QSet>
#include <QUuid>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace Pelk {

class TrashHistoryModel;
class TrashLog;
struct TrashRecord;

// The sheet that lists the trash log, newest first, and puts a logged item back with the
// "Recover" button of its row. A failed put-back shows "<name>: <why>" in a red banner until
// the next successful one; "Clear Log" empties the log at once.
class TrashHistorySheet : public QDialog
{
    Q_OBJECT
public:
    explicit TrashHistorySheet(TrashLog &log, QWidget *parent = nullptr);

    TrashHistoryModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    QPushButton *clearButton() const { return m_clear; }
    QLabel *errorBanner() const { return m_banner; }
    bool isShowingEmptyState() const;

    // The Recover button of a row; the outcome shows when the put-back has finished. A record
    // whose put-back is under way is not tried again meanwhile.
    QCoro::Task<> attemptRecover(int row);

Q_SIGNALS:
    void recoverFinished();

protected:
    // The second click of a double click is no click of its own: after the first one recovered
    // its row, the next row has slid under the pointer and must stay where it is.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeHeader();
    void refresh();
    void setError(const QString &error);

    TrashLog &m_log;
    TrashHistoryModel *m_model;
    QListView *m_list;
    QStackedWidget *m_content;
    QPushButton *m_clear;
    QLabel *m_banner;
    QSet<QUuid> m_recovering;
    bool m_swallowRelease = false;
};

} // namespace Pelk
