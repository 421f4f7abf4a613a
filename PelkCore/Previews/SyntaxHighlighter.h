#pragma once

#include "PreviewKind.h"

#include "Platform/CancellationToken.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace Pelk {

// A lexical scanner over single lines, without regular expressions: keywords, string literals,
// numbers and line comments of the line are wrapped in <span class="kw|str|num|com"> runs, the
// rest escaped. No state passes from one line to the next. Safe from any thread.
namespace SyntaxHighlighter {

// One line per source line (PreviewText::LineReader's lines, except that a line feed at the
// very end closes the last line rather than opening an empty one), numbered from 1. Languages
// outside the table ("html", "css" and unknown names) still get strings and numbers. The token
// is checked between lines (CancelledError).
HighlightedLines highlight(QStringView source, const QString &language, const CancellationToken &token = {});

// "<" "&lt;", ">" "&gt;", "\"" "&quot;", "'" "&#39;", "&" "&amp;"; everything else unchanged.
QString escapeHTML(QStringView text);
// The same, appended to out.
void appendEscaped(QString &out, QStringView text);

} // namespace SyntaxHighlighter

} // namespace Pelk
