#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Pelk {

class AppState;

// Makes one empty file under a typed name in a folder, then makes it the window's selection
// and closes. The name goes through the shared file-name validator; a taken name or a failed
// creation is shown under the field and the sheet stays open. Nothing is ever replaced.
class NewFileSheet : public QDialog
{
    Q_OBJECT
public:
    NewFileSheet(AppState *app, QUrl parentFolder, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_field; }
    QPushButton *createButton() const { return m_create; }
    QLabel *errorLine() const { return m_error; }
    QString errorText() const;

    // What "Create" and Return do.
    void create();

Q_SIGNALS:
    // The file was made (emitted before the sheet closes).
    void fileCreated(const QUrl &url);
    // An attempt ended, with or without success.
    void attemptFinished();

private:
    QCoro::Task<> run(QString typed);

    AppState *m_app;
    QUrl m_parent;
    QLineEdit *m_field;
    QLabel *m_error;
    QPushButton *m_create;
    bool m_working = false;
};

} // namespace Pelk
