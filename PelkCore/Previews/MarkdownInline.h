#pragma once

#include <QString>
#include <QStringView>

namespace Pelk {

// The inline passes of the Markdown renderer, each one linear scan: a closer is found from
// positions found once, never by searching the rest of the text again for every opener (a
// text of five million "[" would otherwise take hours).
namespace MarkdownInline {

// The most inline elements (code spans, links, strong and emphasised runs) one document
// makes: past them their markers stay the characters they are, so a document made of markers
// builds a few megabytes of tags at most, whatever its size.
inline constexpr qsizetype maxElements = 200'000;

// Code spans set aside, the text escaped, links, strong and emphasis, code spans put back.
QString render(QStringView text);
// The same, appended to out.
void renderInto(QString &out, QStringView text);
// The same, counting the elements it makes against what one document has left.
void renderInto(QString &out, QStringView text, qsizetype &elementsLeft);

// "[label](target)" as <a href="target">label</a>; a backslash makes the character after it
// no closer, and the target runs to the parenthesis that balances its opening one. A target
// with a scheme other than http, https or mailto gives its label as plain text, no link. On
// escaped text; each link counts against elementsLeft, and none is made past it.
QString applyLinks(const QString &text, qsizetype &elementsLeft);

// Whether a link may point at a target: no scheme (a relative target), or http, https, mailto.
bool isAllowedTarget(QStringView target);

} // namespace MarkdownInline

} // namespace Pelk
