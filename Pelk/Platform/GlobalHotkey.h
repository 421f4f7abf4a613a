#pragma once

#include "Models/Launcher/GlobalHotkeyChord.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace Pelk {

// A system-wide hot key: on X11 a key grab on the root window, taken also with Caps Lock and
// Num Lock on (four grabs), so the key works whatever those locks are. Where there is no X11
// (Wayland, offscreen) nothing is grabbed and it stays uninstalled; that is logged once.
// Installing again first lets go of the earlier grab. The action runs on the main thread.
class GlobalHotkey : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // X11 modifier bits.
    static constexpr quint16 shiftMask = 1;
    static constexpr quint16 lockMask = 2;
    static constexpr quint16 controlMask = 4;
    static constexpr quint16 mod1Mask = 8;  // Alt
    static constexpr quint16 mod2Mask = 16; // Num Lock on most keyboards
    static constexpr quint16 mod4Mask = 64; // Super

    // What is grabbed for a chord: its key symbol and modifiers (Command is Control, Option
    // Alt, Control Super, Shift Shift); nothing for a key the chord table does not know.
    struct Grab
    {
        quint32 keysym = 0;
        quint16 modifiers = 0;
    };
    static std::optional<Grab> grabFor(const GlobalHotkeyChord &chord);
    // The modifier sets grabbed: the chord's, and with Caps Lock, Num Lock and both.
    static QList<quint16> lockVariants(quint16 modifiers, quint16 numLockMask);

    explicit GlobalHotkey(int id, QObject *parent = nullptr);
    ~GlobalHotkey() override;

    int id() const { return m_id; }
    // False when the key could not be grabbed (no X11, an unknown key, another program holds it).
    bool install(const GlobalHotkeyChord &chord, std::function<void()> action);
    void uninstall();
    bool isInstalled() const { return m_keycode != 0; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    int m_id;
    std::function<void()> m_action;
    quint8 m_keycode = 0;
    quint16 m_modifiers = 0;
    quint16 m_numLockMask = mod2Mask;
    QList<quint16> m_grabbed;
};

} // namespace Pelk
