#pragma once

#include <QString>
#include <QStringView>

namespace Pelk {

// The inline passes of the Markdown renderer, each one linear scan: a closer is found from
// positions found once, never by searching the rest of the text again for every opener (a
// text of five million "[" would otherwise take hours).
namespace MarkdownInline {

// Code spans set aside, the text escaped, links, strong and emphasis, code spans put back.
QString render(QStringView text);
// The same, appended to out.
void renderInto(QString &out, QStringView text);

// "[label](target)" as <a href="target">label</a>; a backslash makes the character after it
// no closer, and the target runs to the parenthesis that balances its opening one. A target
// with a scheme other than http, https or mailto gives its label as plain text, no link. On
// escaped text.
QString applyLinks(const QString &text);

// Whether a link may point at a target: no scheme (a relative target), or http, https, mailto.
bool isAllowedTarget(QStringView target);

// Each marker paired with its next occurrence that starts at or after its end, the text between
// them wrapped in the tag. Text without the marker comes back as it is (shared).
QString applyEmphasis(const QString &text, QStringView marker, QLatin1String tag);

} // namespace MarkdownInline

} // namespace Pelk
