#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace Pelk {

// Small views of the file list's states: the error view of a folder that could not be read,
// the dismissible message of a failed action, and the stand-in of a view style that is not
// available yet.

// Replaces the whole list while a listing has failed: "Cannot read folder" and the reason.
class FileListErrorView : public QWidget
{
    Q_OBJECT
public:
    explicit FileListErrorView(QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString title() const;
    QString message() const;

private:
    QLabel *m_title;
    QLabel *m_message;
};

// A message above the rows that the user dismisses; the rows stay. It may offer one action
// (a button before the dismiss button).
class ActionMessageBar : public QWidget
{
    Q_OBJECT
public:
    explicit ActionMessageBar(QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;
    // The offered action's title; empty offers none.
    void setAction(const QString &title);
    QPushButton *actionButton() const { return m_action; }
    QToolButton *dismissButton() const { return m_dismiss; }

Q_SIGNALS:
    void dismissed();
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_text;
    QPushButton *m_action;
    QToolButton *m_dismiss;
};

} // namespace Pelk
