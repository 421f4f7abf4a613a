#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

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

    // The Recover button of a row; the outcome shows when the put-back has finished.
    QCoro::Task<> attemptRecover(int row);

Q_SIGNALS:
    void recoverFinished();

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
};

} // namespace Pelk
