#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QPalette>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextLayout>

namespace Pelk {

// The text work of the preview renderer, free of widgets: the highlighter's span markup as
// coloured runs, rendered Markdown as plain text, and the small formatters of the media views.
// Markup is never handed to a rich-text engine: it is scanned here and shown as plain text.
namespace PreviewMarkup {

// One highlighted line as plain text with its coloured runs (positions in `text`).
struct StyledText
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

// The five character references of the highlighter's escaping, each replaced in one pass
// over the whole text in this order: &lt; &gt; &amp; &quot; &#39;. Text escaped twice comes
// out escaped once.
QString decodeEntities(QString text);

// Tags dropped with their attributes ("<" starts one, ">" ends it; a lone ">" is dropped
// too), then the references decoded. Line breaks are the only structure that stays.
QString stripHTML(const QString &html);

// Rendered Markdown as the preview shows it: stripHTML's text, where a paragraph stands apart
// from the paragraph, heading or code block after it by one empty line (lists and code blocks
// bring their own; a heading keeps the paragraph under it on the next line).
QString markdownText(const QString &html);

// The colour of a span's class: kw pink, str green, com secondary, num orange, any other
// class (the empty one too) the primary colour. Compared exactly, case and all.
QColor colorFor(const QString &spanClass, const QPalette &palette);

// One line of span markup as coloured runs. Text outside spans has no format; a span's text
// has the foreground of its class; a span whose class lacks its closing quote shows its text
// without colour; other tags are dropped up to their ">", and a "<" with no later ">" ends
// the line. One pass with at most two forward searches per span.
StyledText highlightedAttributed(const QString &html, const QPalette &palette);

// Seconds as "m:ss" below an hour, else "h:mm:ss", truncated toward zero. A value that is
// not finite, negative or past 64 bits reads as 0 ("0:00").
QString formatDuration(double seconds);
// Pixels as "W×H" (U+00D7), each truncated toward zero, under formatDuration's rule.
QString formatDimensions(QSizeF size);
// A length truncated toward zero; 0 for a value that is not finite, negative or past 64 bits.
qint64 wholeNumber(double value);

// The property names in ascending order of their Unicode scalar values (capitals first),
// whatever the locale.
QStringList sortedPropertyNames(const QMap<QString, QString> &properties);

} // namespace PreviewMarkup

} // namespace Pelk
