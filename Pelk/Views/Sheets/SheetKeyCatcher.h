#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QDialog;
class QWidget;

namespace Pelk {

// Keys typed right after the chord that asks for a sheet belong to the sheet. A sheet comes up
// one turn of the event loop after its field is set, and the window system gives it the
// keyboard later still: meanwhile keys reach the window below, where the list would search
// its rows by them or, once the sheet blocks the window, they would be dropped ("notes.txt"
// typed after Ctrl+Alt+N made "otes.txt").
//
// From the moment a sheet is asked for until it is the active window, the catcher (the key
// router's sheetOnItsWay stage, KeyRouter) holds every
// key meant for the window (as the shortcut question Qt asks first, or the key press) and then
// gives them, in order, to the control of the sheet that has the focus. If no sheet comes (the
// request is taken back), the held keys go on to the window's focused control; if the sheet
// never becomes active, they are given to it after handOverTimeoutMs.
class SheetKeyCatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int handOverTimeoutMs = 1000;

    explicit SheetKeyCatcher(QWidget *window);
    ~SheetKeyCatcher() override;

    // A sheet was asked for: keys for the window are held from now on.
    void begin();
    // The sheet is up: held keys go to it once it is active.
    void sheetShown(QDialog *sheet);
    // No sheet comes after all: the held keys go on to the window.
    void cancel();
    bool isCatching() const { return m_catching; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool take(QObject *receiver, QKeyEvent *key);
    bool isForWindow(QObject *receiver) const;
    void hold(const QKeyEvent *event);
    void handOver();
    void stop();

    QWidget *m_window;
    QPointer<QDialog> m_sheet;
    std::vector<std::unique_ptr<QKeyEvent>> m_held;
    QTimer m_timeout;
    bool m_catching = false;
};

} // namespace Pelk
