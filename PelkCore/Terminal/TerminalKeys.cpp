/*
 * Turns a key press (the Qt key, its modifiers and the text it typed) into the bytes an
 * xterm-style terminal sends to its program. bytes() tries the keys with fixed sequences first,
 * then the control characters, then the typed text as UTF-8, and the first match wins. An empty
 * result means the press sends nothing. No state is kept here, so the caller passes in whether
 * cursor keys are in application mode.
 */
#include "TerminalKeys.h"

#include <QString>

namespace Pelk::TerminalKeys {

namespace {

constexpr char kEscape = '\x1b';

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
int modifierCode(Qt::KeyboardModifiers modifiers)
{
    // Ctrl+Shift gives 1 + 1 + 4 = 6, so Ctrl+Shift+Up becomes ESC [ 1 ; 6 A. With none of the
    // three held the result is 1, which the builders below take as unmodified.
    return 1 + (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) + (modifiers.testFlag(Qt::AltModifier) ? 2 : 0)
           + (modifiers.testFlag(Qt::ControlModifier) ? 4 : 0);
}

// A cursor key or Home/End: ESC [ X, ESC O X in application mode, ESC [ 1 ; m X modified.
QByteArray cursorKey(char final, int code, bool applicationCursor)
{
    // A modifier wins over application mode: the parameter needs the ESC [ form, so
    // applicationCursor then has no effect.
    if (code > 1)
        return QByteArray("\x1b[1;") + QByteArray::number(code) + final;
    return QByteArray(1, kEscape) + (applicationCursor ? 'O' : '[') + final;
}

// An editing or function key of the form ESC [ n ~ (ESC [ n ; m ~ modified).
QByteArray tildeKey(int number, int code)
{
    QByteArray sequence = QByteArray("\x1b[") + QByteArray::number(number);
    if (code > 1)
        sequence += ';' + QByteArray::number(code);
    return sequence + '~';
}

// F1 to F4: ESC O P to S, modified ESC [ 1 ; m P.
QByteArray firstFunctionKey(char final, int code)
{
    if (code > 1)
        return QByteArray("\x1b[1;") + QByteArray::number(code) + final;
    return QByteArray(1, kEscape) + 'O' + final;
}

// The control character Ctrl gives with key, or -1.
int controlCharacter(int key)
{
    // Qt's letter keys have the values of the ASCII capitals, so Ctrl+C is 0x43 - 0x41 + 1 = 3.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2:
        // NUL is a real result, which is why "none" is -1 and the caller tests for >= 0.
        return 0;
    case Qt::Key_BracketLeft:
    case Qt::Key_3:
        return 0x1b;
    case Qt::Key_Backslash:
    case Qt::Key_4:
        return 0x1c;
    case Qt::Key_BracketRight:
    case Qt::Key_5:
        return 0x1d;
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return 0x1e;
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
    case Qt::Key_Slash:
    case Qt::Key_7:
        return 0x1f;
    case Qt::Key_Question:
    case Qt::Key_8:
        return 0x7f;
    default:
        return -1;
    }
}

// Alt is sent as an ESC before the bytes; empty input stays empty, as a lone ESC would read as the
// Escape key.
QByteArray withAlt(QByteArray bytes, bool alt)
{
    if (alt && !bytes.isEmpty())
        bytes.prepend(kEscape);
    return bytes;
}

} // namespace

QByteArray bytes(int key, Qt::KeyboardModifiers modifiers, QStringView text, bool applicationCursor)
{
    modifiers &= ~Qt::KeypadModifier;
    if (modifiers.testFlag(Qt::MetaModifier))
        return {};
    const int code = modifierCode(modifiers);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    switch (key) {
    // From here to F12 Alt travels inside the modifier parameter, so these sequences take no ESC
    // prefix from withAlt().
    case Qt::Key_Up: return cursorKey('A', code, applicationCursor);
    case Qt::Key_Down: return cursorKey('B', code, applicationCursor);
    case Qt::Key_Right: return cursorKey('C', code, applicationCursor);
    case Qt::Key_Left: return cursorKey('D', code, applicationCursor);
    case Qt::Key_Home: return cursorKey('H', code, applicationCursor);
    case Qt::Key_End: return cursorKey('F', code, applicationCursor);
    case Qt::Key_Insert: return tildeKey(2, code);
    case Qt::Key_Delete: return tildeKey(3, code);
    case Qt::Key_PageUp: return tildeKey(5, code);
    case Qt::Key_PageDown: return tildeKey(6, code);
    case Qt::Key_F1: return firstFunctionKey('P', code);
    case Qt::Key_F2: return firstFunctionKey('Q', code);
    case Qt::Key_F3: return firstFunctionKey('R', code);
    case Qt::Key_F4: return firstFunctionKey('S', code);
    case Qt::Key_F5: return tildeKey(15, code);
    case Qt::Key_F6: return tildeKey(17, code);
    case Qt::Key_F7: return tildeKey(18, code);
    case Qt::Key_F8: return tildeKey(19, code);
    case Qt::Key_F9: return tildeKey(20, code);
    case Qt::Key_F10: return tildeKey(21, code);
    case Qt::Key_F11: return tildeKey(23, code);
    case Qt::Key_F12: return tildeKey(24, code);
    case Qt::Key_Return:
    case Qt::Key_Enter: return withAlt("\r", alt);
    case Qt::Key_Backspace: return withAlt(QByteArray(1, control ? '\x08' : '\x7f'), alt);
    case Qt::Key_Tab: return withAlt("\t", alt);
    case Qt::Key_Backtab: return QByteArrayLiteral("\x1b[Z");
    case Qt::Key_Escape: return withAlt(QByteArray(1, kEscape), alt);
    default: break;
    }
    // Shift is not looked at here, so Ctrl+Shift+C also gives 3. A key without a control
    // character, such as Ctrl+1, goes on to the text below.
    if (control) {
        const int character = controlCharacter(key);
        if (character >= 0)
            return withAlt(QByteArray(1, char(character)), alt);
    }
    // Text as typed; some platforms give none with Alt held, then the key's own character.
    QString typed = text.toString();
    // In this range Qt's key codes equal the ASCII characters, with letters as capitals: Alt+A
    // without text becomes "a" and is sent as ESC a.
    if (typed.isEmpty() && key >= 0x20 && key < 0x7f)
        typed = modifiers.testFlag(Qt::ShiftModifier) ? QString(QChar(key)) : QString(QChar(key)).toLower();
    // A single control character left in the text is not sent, since the keys meant to send one
    // have returned by now.
    if (typed.isEmpty() || (typed.size() == 1 && (typed.front().unicode() < 0x20 || typed.front().unicode() == 0x7f)))
        return {};
    return withAlt(typed.toUtf8(), alt);
}

} // namespace Pelk::TerminalKeys
