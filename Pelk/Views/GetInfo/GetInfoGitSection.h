#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Pelk {

class GetInfoModel;

// The repository holding the item as the model's load found it: branch, ahead and behind,
// dirty dot, the item's two status words, its last commit, and "View History".
class GetInfoGitSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoGitSection(QUrl url, GetInfoModel *model, QWidget *parent = nullptr);

    QString statusText() const;
    QPushButton *historyButton() const { return m_history; }

private:
    void refresh();

    QUrl m_url;
    GetInfoModel *m_model;
    QWidget *m_body;
    QLabel *m_branch;
    QLabel *m_ahead;
    QLabel *m_behind;
    QLabel *m_dirty;
    QLabel *m_status;
    QWidget *m_commit;
    QLabel *m_subject;
    QLabel *m_hash;
    QPushButton *m_history;
};

} // namespace Pelk
