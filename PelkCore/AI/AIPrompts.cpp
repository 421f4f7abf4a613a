/*
 * Holds the text work around a provider call: building prompts, splitting a drafted commit
 * message, cleaning failure texts of secrets and deciding which URLs may receive a key. The
 * functions keep no state between calls. Those for failure texts build on each other: an excerpt
 * is decoded, then redacted, then shortened.
 */
#include "AIPrompts.h"

#include "Platform/GraphemeText.h"

#include <QHostAddress>
#include <QStringDecoder>

namespace Pelk::AIPrompts {

namespace {

const QString fence = QStringLiteral("```");

// Strips each end on its own, so the marks need not match or pair up: a text opening with a quote
// and a backtick loses both, even if nothing closes them.
QString withoutQuotes(QString text)
{
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\'' || c == u'`'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isQuote(text.at(start)))
        ++start;
    while (end > start && isQuote(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

void cutOut(QString &text, const QString &secret)
{
    if (secret.isEmpty())
        return;
    text.remove(secret, Qt::CaseSensitive);
    // A secret may come back inside a quoted URL. "a/b" is also looked for as "a%2Fb", ignoring
    // case because the hex digits may be written "%2f". When encoding changes nothing, the first
    // pass has already done the work.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    if (encoded != secret)
        text.remove(encoded, Qt::CaseInsensitive);
}

} // namespace

QString diffSummary(const QString &diff)
{
    return QStringLiteral("Summarise the following git diff in one short paragraph (≤ 4 sentences). Lead with the "
                          "change's intent, not file names. Use plain English.\n\n")
        + diff;
}

QString commitExplanation(const QString &subject, const QString &body, const QString &stats)
{
    return QStringLiteral("One sentence describing what this commit does and why, in past tense, plain English. Do "
                          "not restate the subject verbatim.\n\nSubject: ")
        + subject + QStringLiteral("\nBody: ") + body + QStringLiteral("\nStats: ") + stats;
}

// The two parts and the blank line asked for here are what splitCommitMessage takes apart, so the
// two must change together.
QString commitDraft(const QString &diff)
{
    return QStringLiteral("Write a conventional git commit message for the following diff.\n"
                          "\n"
                          "Output exactly two parts separated by a blank line:\n"
                          "  1. A subject line, ≤ 72 characters, imperative mood\n"
                          "     (\"Add foo\", not \"Added foo\"), no trailing period.\n"
                          "  2. An optional body — one short paragraph explaining the\n"
                          "     *why* of the change. Skip the body entirely if the\n"
                          "     subject covers it.\n"
                          "\n"
                          "No headers, no markdown, no surrounding quotes.\n"
                          "\n"
                          "Diff:\n")
        + diff;
}

AICommitDraft splitCommitMessage(const QString &answer)
{
    QString text = answer.trimmed();
    // Both ends must carry the fence; a fence at one end only is left in the text. For four
    // backticks, dropping three leaves one, and the chop is held to that one.
    if (text.startsWith(fence) && text.endsWith(fence)) {
        text = text.mid(fence.size()); // "```" alone leaves nothing to chop
        text.chop(std::min(fence.size(), text.size()));
        text = text.trimmed();
    }
    // split returns at least one element, even for an empty text, so takeFirst always has
    // something to take. "Add foo" followed by two more paragraphs gives that subject and a body
    // of both, with the blank line between them restored.
    QStringList paragraphs = text.split(QStringLiteral("\n\n"));
    AICommitDraft draft;
    draft.subject = withoutQuotes(paragraphs.takeFirst().trimmed());
    draft.body = paragraphs.join(QStringLiteral("\n\n")).trimmed();
    return draft;
}

AIError limitError(qint64 limitBytes)
{
    // The shift turns bytes into whole MiB, rounding down: 4194304 becomes 4.
    return AIError::providerError(QStringLiteral("The AI provider's answer passed the limit of %1 MiB.")
                                      .arg(limitBytes >> 20));
}

QString redacted(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets)
        cutOut(text, secret);
    return text;
}

QString bodyExcerpt(const QByteArray &body, const QStringList &secrets)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoding runs as the result is turned into a QString, so hasError has an answer only
    // after this line.
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    // Cut before shortening, so that a secret across the 200th character goes whole.
    text = redacted(text, secrets);
    if (const std::optional<qsizetype> end = GraphemeText::endOfFirst(text, 200))
        text.truncate(*end);
    return text;
}

bool isLoopbackHost(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal address is parsed and no name is looked up. Another host name gives a null
    // address and does not count as loopback, whatever it resolves to.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool mayCarryKey(const QUrl &url)
{
    // QUrl keeps schemes in lower case, so an exact comparison also covers a URL typed with
    // "HTTPS".
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url);
}

AIError insecureURLError()
{
    return AIError::providerError(QStringLiteral("Pelk sends API keys only over HTTPS. Use an https base URL."));
}

} // namespace Pelk::AIPrompts
