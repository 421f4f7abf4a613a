#pragma once

#include <QString>

namespace Pelk {

// The one place that turns a stored chord (modifier bits 1 command, 2 shift, 4 option,
// 8 control, plus a key) into the text this desktop shows: command is Ctrl, option Alt,
// control Meta, in the order Ctrl, Alt, Shift, Meta, joined with "+" ("Ctrl+Shift+T").
// Every chord shown to the user goes through here, also inside fixed sentences.
namespace ChordText {
QString modifiers(qint64 modifierBits);                 // "Ctrl+Shift"; empty for none
QString key(const QString &key);                        // "T", "Space", ",", "F5"
QString chord(qint64 modifierBits, const QString &key); // "Ctrl+Shift+T"
} // namespace ChordText

} // namespace Pelk
