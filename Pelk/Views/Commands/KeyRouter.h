#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QCoreApplication;
class QKeyEvent;
class QWidget;

namespace Pelk {

// The one filter on the application that sees a key before Qt hands it to a control, and the one
// place that decides who takes it first. Qt asks every filter on the application in the reverse
// order of installing, an order nothing wrote down; here the order is fixed by stage:
//
// 1. recorder: a chord being recorded takes every key of every window (KeyRecorderButton);
// 2. sheetOnItsWay: the keys typed after a sheet's chord, held for the sheet until it has the
//    keyboard (SheetKeyCatcher): they are the keys of the control about to have the focus;
// 3. launcher: the launcher's own keys, before its field (LauncherKeyMonitor);
// 4. textField: the focused text field's claim on the shortcut question (TextFieldKeys).
//
// A key no stage takes goes on as Qt delivers it: to the focused control (the terminal's fields
// and output claim their keys there), then up its parents (a panel such as the terminal's, the
// file list's whole-list keys), then to the window's commands. Within a stage the taker added
// last asks first. A taker goes with the object that owns it.
//
// It also tells the windows' focus keepers (WindowFocus) of a control that hides while the keys
// are inside it, before Qt moves them on along its chain, so a panel's keys never leave it for a
// moment and return from wherever Qt happened to put them.
class KeyRouter : public QObject
{
    Q_OBJECT
public:
    enum class Stage { recorder, sheetOnItsWay, launcher, textField };
    // A ShortcutOverride, KeyPress or KeyRelease on its way to receiver (a widget or its window's
    // handle): true when taken, which ends its way.
    using Taker = std::function<bool(QObject *receiver, QKeyEvent *event)>;
    // A control holding the keyboard (or holding the control that does) hides.
    using HideWatcher = std::function<void(QWidget *hidden)>;

    // The application's router, made and installed with its first use.
    static KeyRouter &of(QCoreApplication *application);
    static KeyRouter &shared();

    // The taker asks at its stage while owner lives, until removed.
    void add(Stage stage, QObject *owner, Taker taker);
    void remove(QObject *owner);
    void watchHides(QObject *owner, HideWatcher watcher);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyRouter(QObject *parent);
    bool route(QObject *receiver, QKeyEvent *event);
    void hiding(QWidget *hidden);

    struct Entry
    {
        Stage stage;
        QPointer<QObject> owner;
        Taker take;
    };
    struct Watcher
    {
        QPointer<QObject> owner;
        HideWatcher hiding;
    };
    // In the order they ask.
    std::vector<Entry> m_takers;
    std::vector<Watcher> m_watchers;
};

} // namespace Pelk
