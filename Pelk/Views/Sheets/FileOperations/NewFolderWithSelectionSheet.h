#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace Pelk {

// Makes a new folder under a typed name and moves the given items into it, one after the
// other, each by a no-replace move: an item whose name is already inside fails on its own
// ("Moved X of Y items." and one line per failure) while the rest are still moved. Closes
// when everything was moved; nothing is undone after a failure. The proposed name opens
// selected, so typing replaces it; the folder made is announced (the window selects it).
class NewFolderWithSelectionSheet : public QDialog
{
    Q_OBJECT
public:
    NewFolderWithSelectionSheet(QUrl parentFolder, QList<QUrl> urls, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_field; }
    QPushButton *createButton() const { return m_create; }
    QString errorText() const;
    const QStringList &partialFailures() const { return m_failures; }
    QString itemsHeading() const;

    void createAndMove();

Q_SIGNALS:
    void attemptFinished();
    void folderCreated(const QUrl &folder);

private:
    QCoro::Task<> run(QString typed);
    void showFailures();

    QUrl m_parent;
    QList<QUrl> m_urls;
    QLineEdit *m_field;
    QLabel *m_heading;
    QLabel *m_error;
    QWidget *m_failureBox;
    QVBoxLayout *m_failureLines;
    QPushButton *m_create;
    QStringList m_failures;
    bool m_working = false;
};

} // namespace Pelk
