#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Pelk {

// The readers every remote kind shares for the texts servers and tools send: numbers, dates,
// quoted tags, names and error bodies. None of them throws; what does not read gives nothing.
namespace RemoteText {

// An optional "+" or "-", then one or more ASCII digits and nothing else, within 64 bits.
std::optional<qint64> decimal(QStringView text);

// Without every leading and trailing double quote ("\"abc\"" gives abc).
QString withoutQuotes(QStringView text);

// The bytes as UTF-8 text; none when they are not valid UTF-8.
std::optional<QString> strictUtf8(QByteArrayView bytes);

// An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT"); nothing for any other form.
std::optional<QDateTime> httpDate(const QString &text);
// An internet date and time (ISO 8601 with a "T", seconds, an optional fraction, "Z" or a
// "+hh:mm" offset) of the trimmed text, in UTC; nothing for any other form.
std::optional<QDateTime> internetDate(const QString &text);

// The text in double quotes, with "\\" and "\"" escaped, as an error's value shows it; cut to
// `most` characters and "…" when it is longer (no cut for -1).
QString quoted(const QString &text, qsizetype most = -1);

// Whether a server's name for an entry names one item of the folder it was listed in: not
// empty, not "." or "..", and holding no "/" and no NUL.
bool isOneName(QStringView name);

// A name shown in a sentence: line breaks and NULs as \n, \r and \0, any other control
// character as \xNN, so the sentence stays on its line.
QString visible(const QString &text);
// Without one full stop at its end: a reason that goes inside a sentence of its own.
QString withoutFinalStop(const QString &text);
// The first non-empty line of the text (lines end at a line feed, a carriage return or both);
// the whole text when it has none.
QString firstLine(const QString &text);

// What an error answer says in short, for an error text: an HTML page gives its title and
// first paragraph, any other text its first lines with the white space run together, at most
// `most` characters either way. None when the body is not UTF-8 text.
std::optional<QString> errorSummary(QByteArrayView body, qsizetype most = 300);

// The text with every secret replaced by "********", as written and in the forms a server
// echoes a credential in (percent-encoded in either letter case, form-encoded, escaped inside a
// JSON string, "\u" escapes, character references as HTML reads them: every named reference
// HTML has, numeric ones in decimal or hexadecimal, with or without ";" (HtmlReferences), in
// other letter case, split over lines, with format characters such as a zero-width space or a
// soft hyphen inside, and two such layers deep): what a server repeats of what it was sent never
// reaches an error text or a log. A secret found inside a longer word masks the whole word, as
// the letters left beside a mask would tell what it stood for; one of fewer than four
// characters is masked only where it stands as a word of its own. Only ever applied to what a
// server or a tool wrote, never to a sentence of Pelk's own (see ServerWords).
QString redacted(QString text, const QStringList &secrets);
// errorSummary of the body with the secrets redacted before it is shortened (so none is cut in
// half) and again after (an HTML page may have spelled one with character references).
std::optional<QString> redactedSummary(QByteArrayView body, const QStringList &secrets, qsizetype most = 300);

} // namespace RemoteText

} // namespace Pelk
