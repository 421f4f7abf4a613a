// What a server repeats of a secret it was sent, found in the text it answers with and masked:
// the secret as written and in every form a server echoes one in (escaped, in other letter
// case, in another Unicode form, split over lines, with invisible characters inside), and the
// whole word it stands in, so that none reaches an error text or a log.
#include "RemoteText.h"

#include "HtmlReferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <numeric>

namespace Pelk::RemoteText {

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

// One character as it is compared: its compatibility decomposition (NFKD: "ﬁ" is "fi", a
// full-width "Ｐ" a "P", "é" an "e" and its accent) in full case folding, which upper-casing
// then lower-casing gives ("ß" and "SS" both read "ss"; QString::toCaseFolded folds one
// character into one and leaves "ß" alone). Twice, since "ẞ" lowers to "ß", which only then
// uppers to "SS"; decomposed again, since a case mapping may compose.
QString comparableForm(QStringView character)
{
    if (character.size() == 1 && character.front().unicode() < 0x80)
        return QString(character.front().toLower());
    QString form = character.toString().normalized(QString::NormalizationForm_KD);
    for (int round = 0; round < 2; ++round)
        form = form.toUpper().toLower();
    return form.normalized(QString::NormalizationForm_KD);
}

// The combining marks of each run in canonical order (stably by their combining class), as
// NFD orders them: one character's accents written in another order compare alike. Each mark
// keeps the span it came from.
void orderMarks(Layer &layer)
{
    const auto markClass = [&layer](qsizetype i) { return layer.text.at(i).combiningClass(); };
    const qsizetype size = layer.text.size();
    for (qsizetype start = 0; start < size;) {
        qsizetype end = start;
        while (end < size && markClass(end) != 0)
            ++end;
        if (end - start > 1) {
            QList<qsizetype> order(end - start);
            std::iota(order.begin(), order.end(), start);
            std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return markClass(a) < markClass(b); });
            Layer run;
            for (const qsizetype i : std::as_const(order))
                run.add(layer.text.at(i), layer.from.at(i), layer.to.at(i));
            for (qsizetype k = 0; k < run.text.size(); ++k) {
                layer.text[start + k] = run.text.at(k);
                layer.from[start + k] = run.from.at(k);
                layer.to[start + k] = run.to.at(k);
            }
        }
        start = std::max(end, start + 1);
    }
}

// The code point that starts at `at` and how many UTF-16 units it takes.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype at)
{
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(text.at(at), text.at(at + 1)), 2};
    return {text.at(at).unicode(), 1};
}

// The code point that ends right before `at` and how many UTF-16 units it takes.
std::pair<char32_t, qsizetype> codePointBefore(QStringView text, qsizetype at)
{
    if (text.at(at - 1).isLowSurrogate() && at > 1 && text.at(at - 2).isHighSurrogate())
        return {QChar::surrogateToUcs4(text.at(at - 2), text.at(at - 1)), 2};
    return {text.at(at - 1).unicode(), 1};
}

// A format character (a zero-width space, a soft hyphen, a joiner, a direction mark: Unicode
// category Cf) shows nothing, so an echo may hold any number of them: they are not compared.
bool isFormat(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format;
}

// The text as compared: each character in its comparable form, marks in canonical order,
// format characters left out. A secret and its echo in any normal form (NFC, NFD, NFKC, NFKD)
// and letter case read alike.
Layer comparable(const QString &text)
{
    Layer layer;
    layer.text.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, width] = codePointAt(text, i);
        if (!isFormat(c))
            layer.add(comparableForm(QStringView(text).sliced(i, width)), i, i + width);
        i += width;
    }
    orderMarks(layer);
    return layer;
}

// The span of the layer below that characters [start, end) of `layer` came from.
std::pair<qsizetype, qsizetype> below(const Layer &layer, qsizetype start, qsizetype end)
{
    qsizetype from = layer.from.at(start);
    qsizetype to = layer.to.at(start);
    for (qsizetype i = start + 1; i < end; ++i) {
        from = std::min(from, layer.from.at(i));
        to = std::max(to, layer.to.at(i));
    }
    return {from, to};
}

// A secret shorter than this (in characters, composed) is masked only where it stands as a
// word of its own: masked inside another word, its few letters would show where they stood
// ("evil.e********ample" tells that the password is "x").
constexpr qsizetype kShortSecret = 4;

bool isShort(const QString &secret)
{
    return secret.normalized(QString::NormalizationForm_C).toUcs4().size() < kShortSecret;
}

// Whether the character is part of a word: a letter, a digit, a mark on one, or a connector
// ("_").
bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || QChar::category(c) == QChar::Punctuation_Connector;
}

// The nearest code point before `at` (or from `at` on, `forward`) that is no format
// character; none at the text's end.
std::optional<char32_t> neighbour(QStringView text, qsizetype at, bool forward)
{
    while (forward ? at < text.size() : at > 0) {
        const auto [c, width] = forward ? codePointAt(text, at) : codePointBefore(text, at);
        if (!isFormat(c))
            return c;
        at += forward ? width : -width;
    }
    return std::nullopt;
}

// Whether [start, end) of the text stands as a word of its own: no letter, digit or mark right
// before or after it, whatever format characters stand between.
bool standsAlone(QStringView text, qsizetype start, qsizetype end)
{
    const std::optional<char32_t> before = neighbour(text, start, false);
    const std::optional<char32_t> after = neighbour(text, end, true);
    return !(before && isWordCharacter(*before)) && !(after && isWordCharacter(*after));
}

// The whole word [start, end) of the text stands in: a secret found inside a longer word masks
// all of it, since the letters left around the mask would tell what it stood for ("********word"
// for "pass"). Format characters inside the word are part of it.
std::pair<qsizetype, qsizetype> wholeWord(QStringView text, qsizetype start, qsizetype end)
{
    const auto inWord = [](char32_t c) { return isWordCharacter(c) || isFormat(c); };
    while (start > 0) {
        const auto [before, width] = codePointBefore(text, start);
        if (!inWord(before))
            break;
        start -= width;
    }
    while (end < text.size()) {
        const auto [after, width] = codePointAt(text, end);
        if (!inWord(after))
            break;
        end += width;
    }
    return {start, end};
}

// Whether [start, end) of a comparable layer holds whole characters of the text it was made
// of: "e" is no match in the "e" and accent that "é" is compared as.
bool holdsWholeCharacters(const Layer &layer, qsizetype start, qsizetype end)
{
    return (start == 0 || layer.from.at(start - 1) != layer.from.at(start))
        && (end == layer.text.size() || layer.from.at(end) != layer.from.at(end - 1));
}

// The spans of the original text that hold a secret in any of the forms read through up to
// three layers, compared in their comparable forms; a short secret only where it is a word.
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
    QList<Layer> compared;
    for (const Layer &layer : std::as_const(layers))
        compared.append(comparable(layer.text));
    for (const QString &secret : secrets) {
        const QString wanted = comparable(joinedLines(secret).text).text;
        if (wanted.isEmpty())
            continue;
        const bool wordOnly = isShort(secret);
        for (qsizetype l = 0; l < layers.size(); ++l) {
            const Layer &haystack = compared.at(l);
            for (qsizetype at = haystack.text.indexOf(wanted); at >= 0; at = haystack.text.indexOf(wanted, at + 1)) {
                // Back through the layers to the original's span.
                std::pair<qsizetype, qsizetype> span = below(haystack, at, at + wanted.size());
                for (qsizetype through = l; through >= 0; --through)
                    span = below(layers.at(through), span.first, span.second);
                if (wordOnly
                    && !(holdsWholeCharacters(haystack, at, at + wanted.size()) && standsAlone(text, span.first, span.second)))
                    continue;
                spans.append(span);
            }
        }
    }
    return spans;
}

// Where a secret of four characters or more stands in one of the forms it is sent in (as
// written, percent-encoded in either letter case, form-encoded, escaped for JSON).
QList<std::pair<qsizetype, qsizetype>> echoSpans(const QString &text, const QStringList &secrets)
{
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (const QString &secret : secrets) {
        // A short secret is masked only as a word of its own (secretSpans).
        if (secret.isEmpty() || isShort(secret))
            continue;
        for (const QString &form : echoedForms(secret)) {
            // Escapes may come back in either letter case ("%2f" for "%2F").
            const bool escaped = form != secret && form.contains(QLatin1Char('%'));
            const Qt::CaseSensitivity sensitivity = escaped ? Qt::CaseInsensitive : Qt::CaseSensitive;
            for (qsizetype at = text.indexOf(form, 0, sensitivity); at >= 0; at = text.indexOf(form, at + 1, sensitivity))
                spans.append({at, at + form.size()});
        }
    }
    return spans;
}

} // namespace

QString redacted(QString text, const QStringList &secrets)
{
    static const QString mask = QStringLiteral("********");
    // Nothing to look for (a login without a password): the text's layers are not read at all.
    if (std::all_of(secrets.cbegin(), secrets.cend(), [](const QString &secret) { return secret.isEmpty(); }))
        return text;
    // The forms a secret is sent in, then what is left in other forms: entities, escapes, other
    // letter case or Unicode form, split over lines, with format characters inside.
    QList<std::pair<qsizetype, qsizetype>> spans = echoSpans(text, secrets) + secretSpans(text, secrets);
    if (spans.isEmpty())
        return text;
    for (std::pair<qsizetype, qsizetype> &span : spans)
        span = wholeWord(text, span.first, span.second);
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
