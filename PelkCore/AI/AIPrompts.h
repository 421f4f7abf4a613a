#pragma once

#include "AISummariser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Pelk {

// What every provider shares: the three prompts, the splitting of a drafted answer, the limits
// of an answer and the sentences of its failures.
namespace AIPrompts {

QString diffSummary(const QString &diff);
QString commitExplanation(const QString &subject, const QString &body, const QString &stats);
QString commitDraft(const QString &diff);

// A drafted answer as subject and body: a fence of three backticks around the whole text is
// dropped, the first paragraph is the subject (without surrounding quotes or backticks), the
// other paragraphs the body.
AICommitDraft splitCommitMessage(const QString &text);

// The most an answer may hold: a one-shot body or a stream's total, and a model listing.
inline constexpr qint64 answerLimitBytes = 4 << 20;
inline constexpr qint64 listingLimitBytes = 8 << 20;
// "The AI provider's answer passed the limit of 4 MiB."
AIError limitError(qint64 limitBytes);

// The start of an error body for a failure text: at most 200 user-perceived characters of its
// UTF-8 text (nothing when it is not UTF-8), with every secret cut out, as written and
// percent-encoded.
QString bodyExcerpt(const QByteArray &body, const QStringList &secrets);
// The text whole, with every secret cut out as written and percent-encoded.
QString redacted(QString text, const QStringList &secrets);

// Whether the URL's host is this machine: a loopback address (127.0.0.0/8, ::1) or the name
// "localhost".
bool isLoopbackHost(const QUrl &url);
// Whether a request that carries a key may go to this URL: https, or plain http to a loopback
// address (127.0.0.0/8, ::1) or the name "localhost".
bool mayCarryKey(const QUrl &url);
// "Pelk sends API keys only over HTTPS. Use an https base URL."
AIError insecureURLError();

} // namespace AIPrompts

} // namespace Pelk
