#pragma once

#include "Git/BlameLine.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace Pelk {

class BlameRowsModel;
class EmptyStateView;

// The blame of one file: for each line the commit that last changed it (short hash with the
// commit's subject as its tooltip), the author, the age, the line number and the text. Lines
// of one commit share a faint band. The blame and the subjects come from the git service:
// "git blame --porcelain", then one "git log" run for the subjects of all its commits.
class BlameView : public QWidget
{
    Q_OBJECT
public:
    enum class Body { spinner, error, empty, lines };

    BlameView(const QUrl &url, const QUrl &repoRoot, QWidget *parent = nullptr);
    ~BlameView() override;

    const QUrl &url() const { return m_url; }
    const QUrl &repoRoot() const { return m_repoRoot; }
    const QList<BlameLine> &lines() const { return m_lines; }
    const QHash<QString, QString> &commitSubjects() const { return m_commitSubjects; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    Body body() const;

    // Blames the file again; the rows show with their subjects, together.
    QCoro::Task<> load();

    QListView *lineList() const { return m_list; }
    BlameRowsModel *rows() const { return m_rows; }
    QLabel *errorLabel() const { return m_errorText; }
    EmptyStateView *emptyState() const { return m_empty; }
    QPushButton *doneButton() const { return m_done; }

Q_SIGNALS:
    void dismissRequested();
    // A load published its outcome.
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeHeader();
    void refresh();

    QUrl m_url;
    QUrl m_repoRoot;
    QList<BlameLine> m_lines;
    QHash<QString, QString> m_commitSubjects;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_started = false;
    quint64 m_loadGeneration = 0;

    BlameRowsModel *m_rows;
    QPushButton *m_done = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_errorText = nullptr;
    EmptyStateView *m_empty = nullptr;
    QListView *m_list = nullptr;
};

} // namespace Pelk
