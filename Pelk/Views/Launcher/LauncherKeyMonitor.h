#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace Pelk {

// Takes the launcher's keys before the focused field sees them: the arrows, Return, Escape and
// Ctrl+1 to Ctrl+9. While active it is the key router's launcher stage (KeyRouter): it looks at
// the key presses aimed at one window and hands the keys of interest to a callback; a key the callback handles goes no further.
// Keys of other windows pass untouched.
class LauncherKeyMonitor : public QObject
{
    Q_OBJECT
public:
    enum class Kind { up, down, escape, enter, commandEnter, commandDigit };
    struct KeyEvent
    {
        Kind kind = Kind::enter;
        int digit = 0; // 1 to 9, for commandDigit

        friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
    };
    using Callback = std::function<bool(const KeyEvent &)>;

    LauncherKeyMonitor(QWidget *window, Callback onKey, QObject *parent = nullptr);
    ~LauncherKeyMonitor() override;

    // Filtering starts and stops with the window's showing.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    // The launcher key of a key press, or none. Ctrl stands for the other platform's Command;
    // Shift does not change Return.
    static std::optional<KeyEvent> classify(const QKeyEvent &event);

private:
    bool take(QObject *receiver, QKeyEvent *event);

    QWidget *m_window;
    Callback m_onKey;
    bool m_active = false;
};

} // namespace Pelk
