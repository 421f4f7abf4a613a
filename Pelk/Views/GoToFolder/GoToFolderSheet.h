#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Pelk {

class HistoryRow;

// A small sheet in which the user types a folder location (a leading tilde, environment
// variables, a path relative to the home folder or a file URL) or picks a recent entry. An
// existing folder is handed to onNavigate and remembered in "goToFolderHistory" (the text as
// typed, newest first, at most 20), and the sheet closes; anything else leaves it open with
// "Folder not found: " and the resolved path under the field. Built afresh each time it is
// shown. Closing it (Cancel, Escape) neither navigates nor changes the history.
class GoToFolderSheet : public QDialog
{
    Q_OBJECT
public:
    GoToFolderSheet(std::function<void(const QUrl &)> onNavigate, QWidget *parent = nullptr);

    QLineEdit *pathField() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *goButton() const { return m_go; }
    QPushButton *cancelButton() const { return m_cancel; }
    const QStringList &history() const { return m_history; }
    QList<HistoryRow *> historyRows() const { return m_rows; }
    bool isChecking() const { return m_checking; }

    // Validates and goes: trims the text, does nothing for an empty one, else checks the
    // resolved folder away from the main thread and then goes or shows the message.
    void submit();

Q_SIGNALS:
    // The folder check of a submit finished (went or showed its message).
    void submitFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> check(QString typed);
    void showError(const QString &message);
    void rebuildHistory();

    std::function<void(const QUrl &)> m_onNavigate;
    QStringList m_history;
    QLineEdit *m_field;
    QLabel *m_error;
    QWidget *m_recent;
    QVBoxLayout *m_recentRows;
    QScrollArea *m_recentScroll;
    QPushButton *m_cancel;
    QPushButton *m_go;
    QList<HistoryRow *> m_rows;
    bool m_checking = false;
};

} // namespace Pelk
