/*
 * Turns a chord into X11 key grabs on the root window and runs the stored action when a matching
 * key press arrives. Installing resolves the chord to a key symbol and modifier bits, finds the
 * key code in the current keyboard map, grabs it once per lock-key variant and then joins the
 * application's native event filters. A non-zero m_keycode marks the hot key as installed: the
 * filter ignores events without it, and uninstalling uses it with m_grabbed to undo what was
 * taken.
 */
#include "GlobalHotkey.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(pelkHotkeys, "pelk.hotkeys")

namespace Pelk {

namespace {

constexpr quint32 numLockKeysym = 0xff7f;

struct FreeDeleter
{
    // xcb hands over replies and errors as malloc'ed memory, so they need free rather than delete.
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) {
        static bool logged = false;
        if (!logged)
            qCInfo(pelkHotkeys, "global hot keys need an X11 session; none are registered here");
        logged = true;
        return nullptr;
    }
    return x11->connection();
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The key codes that produce keysym in the current keyboard map (unshifted level first).
QList<quint8> keycodesFor(xcb_connection_t *connection, quint32 keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)), nullptr));
    QList<quint8> codes;
    if (!mapping)
        return codes;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int level = 0; level < std::min(perCode, 2); ++level) {
        for (int i = 0; i < count; ++i) {
            // The reply is a flat table with perCode symbols per key code: with 7 per code and a
            // lowest code of 8, level 1 of code 38 is syms[30 * 7 + 1], entry 211.
            if (syms[i * perCode + level] == keysym && !codes.contains(quint8(setup->min_keycode + i)))
                codes.append(quint8(setup->min_keycode + i));
        }
    }
    return codes;
}

// The modifier bit Num Lock sits on (Mod2 on most keyboards).
quint16 numLockMask(xcb_connection_t *connection)
{
    const QList<quint8> numLock = keycodesFor(connection, numLockKeysym);
    const Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping || numLock.isEmpty())
        return GlobalHotkey::mod2Mask;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // Each modifier has a row of perModifier key codes, bit 0 first; Num Lock found in row
            // 4 gives 1 << 4, which is 16 (mod2Mask).
            if (numLock.contains(codes[modifier * perModifier + i]))
                return quint16(1u << modifier);
        }
    }
    return GlobalHotkey::mod2Mask;
}

} // namespace

std::optional<GlobalHotkey::Grab> GlobalHotkey::grabFor(const GlobalHotkeyChord &chord)
{
    const std::optional<quint32> keysym = chord.xKeysym();
    if (!keysym)
        return std::nullopt;
    quint16 modifiers = 0;
    // The qualified masks test the chord's bits, the plain ones are this class's X11 bits: Command
    // with Shift becomes 4 | 1, so 5.
    if (chord.modifiers & GlobalHotkeyChord::commandMask)
        modifiers |= controlMask;
    if (chord.modifiers & GlobalHotkeyChord::shiftMask)
        modifiers |= shiftMask;
    if (chord.modifiers & GlobalHotkeyChord::optionMask)
        modifiers |= mod1Mask;
    if (chord.modifiers & GlobalHotkeyChord::controlMask)
        modifiers |= mod4Mask;
    return Grab{*keysym, modifiers};
}

QList<quint16> GlobalHotkey::lockVariants(quint16 modifiers, quint16 numLock)
{
    // X11 matches a grab's modifiers exactly, so each lock state needs its own: 5 with Num Lock on
    // 16 gives 5, 7, 21 and 23.
    return {modifiers, quint16(modifiers | lockMask), quint16(modifiers | numLock), quint16(modifiers | lockMask | numLock)};
}

GlobalHotkey::GlobalHotkey(int id, QObject *parent) : QObject(parent), m_id(id) {}

GlobalHotkey::~GlobalHotkey()
{
    uninstall();
}

bool GlobalHotkey::install(const GlobalHotkeyChord &chord, std::function<void()> action)
{
    uninstall();
    // Stored before the checks below, so an install that fails has replaced the earlier action
    // too.
    m_action = std::move(action);
    const std::optional<Grab> grab = grabFor(chord);
    xcb_connection_t *connection = x11Connection();
    if (!grab || !connection)
        return false;
    const QList<quint8> codes = keycodesFor(connection, grab->keysym);
    if (codes.isEmpty())
        return false;
    const xcb_window_t root = rootWindow(connection);
    m_numLockMask = numLockMask(connection);
    for (quint16 modifiers : lockVariants(grab->modifiers, m_numLockMask)) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, modifiers, codes.first(),
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's answer, so a refusal is known before the next variant is tried.
        const Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (error) {
            // Another program holds the key: the hot key stays unregistered, without a message.
            qCInfo(pelkHotkeys, "hot key %d is taken by another program", m_id);
            // uninstall() ungrabs only when m_keycode is set; without this the variants already
            // taken would stay grabbed.
            m_keycode = codes.first();
            uninstall();
            return false;
        }
        m_grabbed.append(modifiers);
    }
    m_keycode = codes.first();
    m_modifiers = grab->modifiers;
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

void GlobalHotkey::uninstall()
{
    if (xcb_connection_t *connection = m_keycode ? x11Connection() : nullptr) {
        const xcb_window_t root = rootWindow(connection);
        for (quint16 modifiers : std::as_const(m_grabbed))
            xcb_ungrab_key(connection, m_keycode, root, modifiers);
        xcb_flush(connection);
    }
    if (m_keycode && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    m_grabbed.clear();
    m_keycode = 0;
}

bool GlobalHotkey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_keycode)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events another client sent with SendEvent and is not part of the type.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    // Lock bits are left out of the comparison: a state of 21 (Control, Shift, Num Lock on 16) is
    // cut to 5 and matches a chord grabbed as 5.
    const quint16 relevant = shiftMask | controlMask | mod1Mask | mod4Mask;
    if (press->detail != m_keycode || (press->state & relevant) != m_modifiers)
        return false;
    // Ran after the event has been handled, so the action may open windows freely.
    QTimer::singleShot(0, this, [this] {
        // m_action is read when the timer fires; the call is dropped if this object is destroyed
        // first.
        if (m_action)
            m_action();
    });
    return true;
}

} // namespace Pelk
