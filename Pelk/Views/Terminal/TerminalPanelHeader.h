#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace Pelk {

// The terminal panel's header, 28 points high: the terminal symbol, "Terminal — " and the
// active tab's folder name, then the buttons Clear and Open in external terminal (not while
// minimised), minimise or restore, maximise or restore, and close. A click elsewhere on the
// header restores a minimised panel.
class TerminalPanelHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int headerHeight = 28;

    explicit TerminalPanelHeader(QWidget *parent = nullptr);

    // "Terminal — " followed by the folder's name.
    void setFolderName(const QString &name);
    void setModes(bool minimized, bool maximized);

    QLabel *titleLabel() const { return m_title; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *popOutButton() const { return m_popOut; }
    QToolButton *minimizeButton() const { return m_minimize; }
    QToolButton *maximizeButton() const { return m_maximize; }
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QToolButton *addButton(const QString &name);

    QLabel *m_title;
    QToolButton *m_clear;
    QToolButton *m_popOut;
    QToolButton *m_minimize;
    QToolButton *m_maximize;
    QToolButton *m_close;
};

} // namespace Pelk
