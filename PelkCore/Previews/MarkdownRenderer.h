#pragma once

#include "Platform/CancellationToken.h"

#include <QString>
#include <QStringView>

namespace Pelk {

// A small, line-based Markdown subset as an HTML fragment: ATX headers, fenced code, one level
// of bullet and ordered lists and paragraphs, with inline code, links, strong and emphasised
// text inside them. Everything else is paragraph text. Every pass is a single scan, with no
// recursion, so no input can take quadratic time or deep stack.
namespace MarkdownRenderer {

// The fragment for a whole document; "" for a document of blank lines. The token is checked
// between lines (CancelledError).
QString render(QStringView markdown, const CancellationToken &token = {});

// The HTML of one block's inline content: code spans, then the escaped text's links, then
// strong ("**", "__") and emphasis ("*", "_").
QString renderInline(QStringView text);

} // namespace MarkdownRenderer

} // namespace Pelk
