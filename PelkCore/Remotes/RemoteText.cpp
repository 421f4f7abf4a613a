#include "RemoteText.h"

#include "HtmlReferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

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
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = quint64(c - u'0');
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    if (month == 12 || day < 0 || year < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month + 1, day);
    const QTime time(hour, minute, second);
    const QDateTime result(date, time, Qt::UTC);
    if (!date.isValid() || !time.isValid() || !result.isValid())
        return std::nullopt;
    return result;
}

std::optional<QDateTime> internetDate(const QString &raw)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    const QString text = raw.trimmed();
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QString quoted(const QString &text, qsizetype most)
{
    QString escaped = most >= 0 && text.size() > most ? text.left(most) + QStringLiteral("…") : text;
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
    const QRegularExpression pattern(QStringLiteral("<%1\\b[^>]*>(.*?)</%1\\s*>").arg(QLatin1String(element)),
                                     QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = pattern.match(html).captured(1);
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
            if (!part.isEmpty() && !parts.contains(part))
                parts.append(part);
        }
        if (parts.isEmpty())
            parts.append(elementText(*text, "h1"));
        return shortened(parts.join(QStringLiteral(": ")), most);
    }
    return shortened(text->simplified(), most);
}

namespace {

// The forms one secret may come back in, longest first.
QStringList echoedForms(const QString &secret)
{
    QStringList forms{secret};
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    forms.append(encoded);
    if (secret.contains(QLatin1Char(' ')))
        forms.append(QString::fromLatin1(QUrl::toPercentEncoding(secret, " ")).replace(QLatin1Char(' '), QLatin1Char('+')));
    const QByteArray json = QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact);
    const QString inJson = QString::fromUtf8(json.mid(2, json.size() - 4)); // without [" and "]
    forms.append(inJson);
    forms.append(QString(inJson).replace(QLatin1Char('/'), QLatin1String("\\/")));
    forms.removeDuplicates();
    std::sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return forms;
}

} // namespace

namespace {

// A text as read through one layer of what servers do to a text they repeat, each character
// with the span of the layer below it came from ([from, to)).
struct Layer
{
    QString text;
    QList<qsizetype> from;
    QList<qsizetype> to;

    void add(QChar c, qsizetype start, qsizetype end)
    {
        text += c;
        from.append(start);
        to.append(end);
    }
    void add(const QString &run, qsizetype start, qsizetype end)
    {
        for (const QChar c : run)
            add(c, start, end);
    }
};

int hexValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Line breaks, and the blanks that indent the line after them, go: a secret split over lines
// is one run again.
Layer joinedLines(const QString &text)
{
    Layer layer;
    layer.text.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            while (i + 1 < text.size() && (isLineBreak(text.at(i + 1)) || text.at(i + 1) == QLatin1Char(' ')
                                           || text.at(i + 1) == QLatin1Char('\t')))
                ++i;
            continue;
        }
        layer.add(text.at(i), i, i + 1);
    }
    return layer;
}

// One layer of escapes read: character references as HTML reads them (HtmlReferences), JSON's
// backslash escapes ("\u0041", "\"", "\/", "\\"; "\n" and "\r" as line breaks, which go),
// percent escapes (a run of them as the UTF-8 text it spells), and line breaks with the
// indentation after them. Names and escape letters in either letter case, since a server may
// repeat an escaped text in upper case.
Layer unescaped(const QString &text)
{
    Layer layer;
    layer.text.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            if (const std::optional<HtmlReferences::Reference> reference = HtmlReferences::read(text, i)) {
                layer.add(reference->characters, i, reference->end);
                i = reference->end;
                continue;
            }
        } else if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            // In either letter case: a text repeated in upper case has "\U0041" for "\u0041".
            if ((next == QLatin1Char('u') || next == QLatin1Char('U')) && i + 5 < text.size()) {
                int value = 0;
                bool hex = true;
                for (qsizetype k = i + 2; k < i + 6; ++k) {
                    const int digit = hexValue(text.at(k));
                    hex = hex && digit >= 0;
                    value = value * 16 + std::max(digit, 0);
                }
                if (hex) {
                    layer.add(QChar(char16_t(value)), i, i + 6);
                    i += 6;
                    continue;
                }
            } else if (next == QLatin1Char('n') || next == QLatin1Char('r') || next == QLatin1Char('N') || next == QLatin1Char('R')) {
                i += 2; // a line break, written out
                while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
                    ++i;
                continue;
            } else if (next == QLatin1Char('"') || next == QLatin1Char('/') || next == QLatin1Char('\\')
                       || next == QLatin1Char('\'')) {
                layer.add(next, i, i + 2);
                i += 2;
                continue;
            }
        } else if (c == QLatin1Char('%') && i + 2 < text.size() && hexValue(text.at(i + 1)) >= 0
                   && hexValue(text.at(i + 2)) >= 0) {
            QByteArray bytes;
            qsizetype end = i;
            while (end + 2 < text.size() + 0 && text.at(end) == QLatin1Char('%') && hexValue(text.at(end + 1)) >= 0
                   && hexValue(text.at(end + 2)) >= 0) {
                bytes.append(char(hexValue(text.at(end + 1)) * 16 + hexValue(text.at(end + 2))));
                end += 3;
            }
            if (const std::optional<QString> run = strictUtf8(bytes)) {
                layer.add(*run, i, end);
                i = end;
                continue;
            }
        } else if (isLineBreak(c)) {
            while (i < text.size() && (isLineBreak(text.at(i)) || text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
                ++i;
            continue;
        }
        layer.add(c, i, i + 1);
        ++i;
    }
    return layer;
}

// Each character case-folded on its own: the text keeps its length, so that a place in it is
// still the place in its layer (QString::toCaseFolded may fold one character into two).
QString foldedInPlace(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded)
        c = c.toCaseFolded();
    return folded;
}

// The spans of the original text that hold a secret in any of the forms read through up to
// three layers, compared without regard to letter case.
QList<std::pair<qsizetype, qsizetype>> secretSpans(const QString &text, const QStringList &secrets)
{
    QList<std::pair<qsizetype, qsizetype>> spans;
    QList<Layer> layers{joinedLines(text)};
    for (int depth = 0; depth < 2; ++depth) {
        Layer next = unescaped(layers.last().text);
        if (next.text == layers.last().text)
            break;
        layers.append(std::move(next));
    }
    // Back through the layers to the original's span.
    const auto original = [&layers](qsizetype layer, qsizetype start, qsizetype end) {
        for (qsizetype l = layer; l >= 0; --l) {
            const Layer &through = layers.at(l);
            const qsizetype from = through.from.at(start);
            const qsizetype to = through.to.at(end - 1);
            start = from;
            end = to;
        }
        return std::pair<qsizetype, qsizetype>(start, end);
    };
    QStringList haystacks;
    for (const Layer &layer : std::as_const(layers))
        haystacks.append(foldedInPlace(layer.text));
    for (const QString &secret : secrets) {
        const QString folded = foldedInPlace(joinedLines(secret).text);
        if (folded.isEmpty())
            continue;
        for (qsizetype l = 0; l < layers.size(); ++l) {
            const QString &haystack = haystacks.at(l);
            for (qsizetype at = haystack.indexOf(folded); at >= 0; at = haystack.indexOf(folded, at + 1))
                spans.append(original(l, at, at + folded.size()));
        }
    }
    return spans;
}

} // namespace

QString redacted(QString text, const QStringList &secrets)
{
    static const QString mask = QStringLiteral("********");
    for (const QString &secret : secrets) {
        if (secret.isEmpty())
            continue;
        for (const QString &form : echoedForms(secret)) {
            // Escapes may come back in either letter case ("%2f" for "%2F").
            const bool escaped = form != secret && form.contains(QLatin1Char('%'));
            text.replace(form, mask, escaped ? Qt::CaseInsensitive : Qt::CaseSensitive);
        }
    }
    // What is left in other forms: entities, escapes, other letter case, split over lines.
    QList<std::pair<qsizetype, qsizetype>> spans = secretSpans(text, secrets);
    if (spans.isEmpty())
        return text;
    std::sort(spans.begin(), spans.end());
    QString masked;
    qsizetype at = 0;
    for (qsizetype i = 0; i < spans.size();) {
        qsizetype start = spans.at(i).first;
        qsizetype end = spans.at(i).second;
        for (++i; i < spans.size() && spans.at(i).first <= end; ++i)
            end = std::max(end, spans.at(i).second);
        start = std::max(start, at);
        masked += QStringView(text).sliced(at, start - at);
        masked += mask;
        at = end;
    }
    masked += QStringView(text).sliced(at);
    return masked;
}

std::optional<QString> redactedSummary(QByteArrayView body, const QStringList &secrets, qsizetype most)
{
    const std::optional<QString> text = strictUtf8(body);
    if (!text)
        return std::nullopt;
    const std::optional<QString> summary = errorSummary(redacted(*text, secrets).toUtf8(), most);
    if (!summary)
        return std::nullopt;
    return redacted(*summary, secrets);
}

} // namespace Pelk::RemoteText
