#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace Pelk {

// Text rules of the embedded terminal that need no shell: what a typed line becomes before it
// runs, what a one-shot command's output keeps, and how the shown output is cut.
namespace TerminalText {

// Tab and the Unicode space separators; line breaks are not horizontal white space.
QString trimmedHorizontal(QStringView text);

// The commands of a typed or pasted text: one per line (LF, CR, CR LF, NEL and the Unicode
// line and paragraph separators end a line), each without its control characters (C0 but TAB,
// DEL and C1), trimmed of horizontal white space; blank lines give no command. A line can
// therefore never carry a control character or a second line into the shell.
QStringList commandLines(QStringView text);

// A one-shot command's output without its escape sequences and control characters (TAB and LF
// kept): control sequences to their final character, operating-system commands to BEL or
// ESC \, character-set designations with their one argument; a CR is dropped.
QString stripANSI(QStringView text);

// Output read in pieces as text: UTF-8 whose last character may be cut by the end of the
// piece. Such an unfinished character waits in `carry` for the next piece; bytes that are not
// UTF-8 become U+FFFD and nothing else is dropped.
QString decodeUtf8(QByteArrayView bytes, QByteArray &carry);
// The character an unfinished tail in `carry` began, finished by the first bytes of the next
// piece, which are then taken off `bytes`: so the rest of the piece is decoded where it lies,
// not copied behind the carry. Nothing (carry and bytes as they were) when those bytes do not
// finish it as UTF-8, or a byte-order mark follows it: decodeUtf8 then joins them, which gives
// the same text either way.
QString finishCarried(QByteArrayView &bytes, QByteArray &carry);

// The last `count` grapheme clusters of text (all of it when it holds no more).
QString lastGraphemes(const QString &text, qsizetype count);

} // namespace TerminalText

} // namespace Pelk
