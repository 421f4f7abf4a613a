/*
 * Reads and shapes the texts that servers send: strict parsers for numbers, dates and UTF-8, and
 * helpers that make a text fit for an error sentence. The parsers answer nullopt for text that
 * departs from their form, so a caller never gets a half-read value. errorSummary brings several
 * pieces together: strictUtf8 decides whether the body is text, elementText picks parts out of an
 * HTML page, and shortened cuts the result.
 */
#include "RemoteText.h"

#include "HtmlReferences.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace Pelk::RemoteText {

std::optional<qint64> decimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return std::nullopt;
    // The magnitude is gathered unsigned, and a negative number may reach one further:
    // 9223372036854775808 fits only with a minus sign.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = quint64(c - u'0');
        // Tested before multiplying, so that value * 10 + digit can't pass the limit: for the
        // limit 9223372036854775807 and a last digit 8 the bound is 922337203685477579, and
        // 922337203685477580 is refused.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // Subtracting from zero as unsigned avoids negating a qint64, which would overflow for the
    // lowest value.
    return negative ? qint64(0 - value) : qint64(value);
}

QString withoutQuotes(QStringView text)
{
    while (text.startsWith(u'"'))
        text = text.sliced(1);
    while (text.endsWith(u'"'))
        text.chop(1);
    return text.toString();
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error, rather than bytes held back for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder call is lazy: storing it as a QString runs the conversion, so hasError() means
    // something only after this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QDateTime> httpDate(const QString &text)
{
    // "Www, DD Mon YYYY HH:MM:SS GMT", read by position (a listing holds one a row).
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // With exactly 29 characters, all the fixed positions read below are in range.
    if (text.size() != 29)
        return std::nullopt;
    const QStringView view(text);
    const auto isAt = [&view](qsizetype at, const char *word) { return view.sliced(at, 3) == QLatin1String(word, 3); };
    const auto number = [&view](qsizetype at, qsizetype digits) -> int {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            const char16_t c = view.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (std::none_of(std::begin(days), std::end(days), [&](const char *day) { return isAt(0, day); }))
        return std::nullopt;
    if (view.sliced(3, 2) != QLatin1String(", ") || view.at(7) != u' ' || view.at(11) != u' ' || view.at(16) != u' '
        || view.at(19) != u':' || view.at(22) != u':' || view.at(25) != u' ')
        return std::nullopt;
    if (!isAt(26, "GMT") && !isAt(26, "UTC"))
        return std::nullopt;
    int month = 0;
    while (month < 12 && !isAt(8, months[month]))
        ++month;
    const int day = number(5, 2);
    const int year = number(12, 4);
    const int hour = number(17, 2);
    const int minute = number(20, 2);
    const int second = number(23, 2);
    // number() gives -1 for a non-digit, and month 12 means that no name matched.
    if (month == 12 || day < 0 || year < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month + 1, day);
    const QTime time(hour, minute, second);
    const QDateTime result(date, time, Qt::UTC);
    // Digits alone can still spell 31 Feb or 25:00:00, which QDate and QTime turn down.
    if (!date.isValid() || !time.isValid() || !result.isValid())
        return std::nullopt;
    return result;
}

std::optional<QDateTime> internetDate(const QString &raw)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    const QString text = raw.trimmed();
    // The pattern insists on a zone because Qt reads an ISO date without one as local time.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QString quoted(const QString &text, qsizetype most)
{
    // Cut before escaping, so that `most` counts the original characters and no escape is split.
    QString escaped = most >= 0 && text.size() > most ? text.left(most) + QStringLiteral("…") : text;
    // Backslashes first: the other order would double the ones put before quotes.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool isOneName(QStringView name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

QString visible(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
            shown += QLatin1String("\\n");
            break;
        case u'\r':
            shown += QLatin1String("\\r");
            break;
        case u'\0':
            shown += QLatin1String("\\0");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                shown += c;
        }
    }
    return shown;
}

QString withoutFinalStop(const QString &text)
{
    // An ellipsis written as dots stays whole: "Failed." loses its stop, "Wait..." does not.
    return text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1String("..")) ? text.chopped(1) : text;
}

QString firstLine(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(breaks, Qt::SkipEmptyParts);
    return lines.isEmpty() ? text : lines.first();
}

namespace {

// The text of the first element of that name, its tags taken out.
QString elementText(const QString &html, const char *element)
{
    // The \b keeps "p" from matching a "pre" element, and the lazy group ends at the first closing
    // tag.
    const QRegularExpression pattern(QStringLiteral("<%1\\b[^>]*>(.*?)</%1\\s*>").arg(QLatin1String(element)),
                                     QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = pattern.match(html).captured(1);
    // Tags go before references are decoded, so "&lt;b&gt;" survives as the text it spells.
    text.remove(tags);
    // Shown as plain text: the page's references are read here, as a browser would.
    return HtmlReferences::decoded(text).simplified();
}

QString shortened(const QString &text, qsizetype most)
{
    return text.size() <= most ? text : text.left(most) + QStringLiteral("…");
}

} // namespace

std::optional<QString> errorSummary(QByteArrayView body, qsizetype most)
{
    const std::optional<QString> text = strictUtf8(body);
    if (!text)
        return std::nullopt;
    static const QRegularExpression html(QStringLiteral("<(html|!doctype html|head|body)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (text->contains(html)) {
        QStringList parts;
        for (const char *element : {"title", "p"}) {
            const QString part = elementText(*text, element);
            // A page whose paragraph repeats its title gives the sentence once.
            if (!part.isEmpty() && !parts.contains(part))
                parts.append(part);
        }
        // The heading may be missing too; the summary is then empty, not nullopt.
        if (parts.isEmpty())
            parts.append(elementText(*text, "h1"));
        return shortened(parts.join(QStringLiteral(": ")), most);
    }
    return shortened(text->simplified(), most);
}

} // namespace Pelk::RemoteText
