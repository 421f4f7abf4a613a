#pragma once

#include <QByteArray>
#include <QStringView>
#include <QtCore/qnamespace.h>

namespace Pelk {

// The bytes a key sends to a program on the terminal, as xterm sends them for
// TERM=xterm-256color: Return is CR, Backspace DEL, Escape ESC; Ctrl with a letter (or @ [ \ ] ^
// _ and the digits 2 to 8) the control character; Alt puts ESC before what the key sends; the
// cursor keys, Home and End ESC [ A (ESC O A in the application mode a program asks for), with a
// modifier ESC [ 1 ; m A; the editing and function keys as xterm's terminfo entry lists them.
// Any other key sends its text in UTF-8. Empty for a key that sends nothing (a modifier alone,
// a chord with the Meta key).
namespace TerminalKeys {

QByteArray bytes(int key, Qt::KeyboardModifiers modifiers, QStringView text, bool applicationCursor);

} // namespace TerminalKeys

} // namespace Pelk
