/*
 * Turns the UTF-8 bytes of an XML document, added in pieces, into tokens, one for each call of
 * next(). addData() appends to m_data, m_pos marks the first byte not yet read, and the byte there
 * picks the reader: markup() for "<", else characters() inside an element and whitespaceOutside()
 * outside one. A token that has not all come leaves m_pos where it is and gives NeedMore, while
 * m_scanFrom and m_quote keep how far its search got. Comments, CDATA sections and processing
 * instructions are passed over without a token. The first failure is final: from then on next()
 * answers Invalid.
 */
#include "XMLScanner.h"

#include <algorithm>
#include <cstring>

namespace Pelk {

namespace {

bool isSpace(uchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes of UTF-8 sequences are taken as name characters; they are checked as UTF-8 apart.
bool isNameStart(uchar c)
{
    // The colon counts as a name character here; readName() then limits how many a name has and
    // where they stand.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(uchar c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The characters XML allows in a document.
bool isXMLChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The UTF-8 sequence at p (whose first byte is 0x80 or more): its length; 0 when the `available`
// bytes end inside it; -1 when it is not UTF-8 (overlong forms and surrogates included).
int utf8At(const uchar *p, qsizetype available, char32_t &code)
{
    // Leads 0xC0 and 0xC1 could only begin overlong forms, and those from 0xF5 up would pass
    // U+10FFFF, so neither is in the ranges below. The masks keep the payload bits of the lead:
    // for the bytes C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
    const uchar lead = p[0];
    int length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return -1;
    }
    // A byte that is there and is no continuation byte gives -1 even when the rest of the sequence
    // has not come, so waiting is asked for only while the bytes so far could still be a
    // character.
    for (int i = 1; i < length; ++i) {
        if (i >= available)
            return 0;
        if ((p[i] & 0xC0) != 0x80)
            return -1;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // What the lead byte alone can't rule out: E0 80 80 decodes to 0, which needs no three bytes,
    // and ED A0 80 decodes to the surrogate 0xD800.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))
        || (code >= 0xD800 && code <= 0xDFFF))
        return -1;
    return length;
}

// Writes one or two UTF-16 units and moves `out` past them. There is no bounds check: the caller
// has sized the buffer, relying on a character taking no more units than it took bytes in the
// document.
void append(QChar *&out, char32_t code)
{
    if (code < 0x10000) {
        *out++ = QChar(char16_t(code));
    } else {
        *out++ = QChar(QChar::highSurrogate(code));
        *out++ = QChar(QChar::lowSurrogate(code));
    }
}

// The reference at p (p[0] is "&"): its length; 0 when it has not all come yet (`more`);
// -1 when it is no reference XML knows without a document type.
int referenceAt(const char *p, qsizetype available, bool more, char32_t &code)
{
    // Bounds the wait for a ";": an "&" with 40 bytes after and including it but no ";" among them
    // is refused at once, instead of holding up the text until the document ends.
    constexpr qsizetype longest = 40;
    const void *semicolon = std::memchr(p, ';', size_t(std::min(available, longest)));
    if (!semicolon)
        return available < longest && more ? 0 : -1;
    // The length counts both "&" and ";", the body neither: "&lt;" has length 4 and the body "lt".
    const qsizetype length = static_cast<const char *>(semicolon) - p + 1;
    const QByteArrayView body(p + 1, length - 2);
    if (body == "lt")
        code = '<';
    else if (body == "gt")
        code = '>';
    else if (body == "amp")
        code = '&';
    else if (body == "apos")
        code = '\'';
    else if (body == "quot")
        code = '"';
    else if (body.startsWith('#')) {
        // Only a small "x" marks hexadecimal. "&#x41;" has the digits "41" and gives 0x41, "A"; in
        // "&#X41;" the "X" is taken as a digit and refused.
        const bool hex = body.size() > 1 && body[1] == 'x';
        const QByteArrayView digits = body.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            return -1;
        code = 0;
        for (const char d : digits) {
            int value = -1;
            if (d >= '0' && d <= '9')
                value = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                value = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                value = d - 'A' + 10;
            if (value < 0)
                return -1;
            // The bound is checked after each digit, so the value before a step is at most
            // 0x10FFFF and the step can't overflow 32 bits, however many digits are written.
            code = code * (hex ? 16 : 10) + char32_t(value);
            if (code > 0x10FFFF)
                return -1;
        }
        // A reference can't bring in what the text itself may not hold: "&#0;" and "&#xD800;" are
        // refused.
        if (!isXMLChar(code))
            return -1;
    } else {
        return -1;
    }
    return int(length);
}

// Text a value may hold: no "<", known references, characters XML allows, UTF-8.
bool isAttributeValue(const char *p, qsizetype size)
{
    for (qsizetype at = 0; at < size;) {
        const uchar c = uchar(p[at]);
        char32_t code = 0;
        int length = 1;
        if (c == '<')
            return false;
        // The value is complete, so nothing more is to be waited for: `more` is false and an "&"
        // without its ";" is an error here.
        if (c == '&')
            length = referenceAt(p + at, size - at, false, code);
        else if (c >= 0x80 && (length = utf8At(reinterpret_cast<const uchar *>(p + at), size - at, code)) > 0
                 && !isXMLChar(code))
            return false;
        else if (c < 0x20 && !isSpace(c))
            return false;
        // Catches a bad reference (-1), bytes that are not UTF-8 (-1) and a sequence cut off by
        // the closing quote (0). Without it a length of 0 would keep the loop on the same byte for
        // ever.
        if (length <= 0)
            return false;
        at += length;
    }
    return true;
}

// An attribute's value (already checked) with its references read.
QString attributeText(const char *p, qsizetype size)
{
    // One unit per byte is room enough: a character of up to three UTF-8 bytes is one unit, one of
    // four bytes two, and a reference is longer than what it stands for. The text is cut to its
    // real length at the end.
    QString text(size, Qt::Uninitialized);
    QChar *out = text.data();
    qsizetype at = 0;
    while (at < size) {
        if (p[at] == '&') {
            char32_t code = 0;
            const int length = referenceAt(p + at, size - at, false, code);
            if (length <= 0)
                break;
            append(out, code);
            at += length;
            continue;
        }
        // A run up to the next reference, as UTF-8.
        const void *amp = std::memchr(p + at, '&', size_t(size - at));
        // "&" is an ASCII byte and so not part of a longer UTF-8 sequence; a run that stops there
        // ends on a whole character.
        const qsizetype stop = amp ? static_cast<const char *>(amp) - p : size;
        const QString run = QString::fromUtf8(p + at, stop - at);
        std::copy(run.cbegin(), run.cend(), out);
        out += run.size();
        at = stop;
    }
    text.resize(out - text.data());
    return text;
}

const QString kMalformedTag = QStringLiteral("a tag is not well-formed");
const QString kEndsEarly = QStringLiteral("the document ends early");

} // namespace

// Appends bytes behind those still unread. Positions are offsets into m_data, so they hold when
// its storage moves, but dropping the read part shifts them.
void XMLScanner::addData(QByteArrayView piece)
{
    // What has been read goes once there is enough of it, so a long answer is moved little.
    if (m_pos > 0 && (m_pos == m_data.size() || m_pos >= 64 * 1024)) {
        m_data.remove(0, m_pos);
        // m_scanFrom may be 0 (no search under way), which must not become negative. During a
        // search it lies past m_pos and keeps its distance from it: with m_pos 70000 and
        // m_scanFrom 70010 it becomes 10.
        m_scanFrom = std::max<qsizetype>(0, m_scanFrom - m_pos);
        m_pos = 0;
    }
    m_data.append(piece.data(), piece.size());
}

// Keeps the first reason given and returns Invalid, so that a reader can end with "return
// fail(...)".
XMLScanner::Token XMLScanner::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
    return Token::Invalid;
}

// Gives the next token, going on by itself over what makes none. NeedMore means that the bytes at
// hand are used up or end inside a token; after more data, or the end of input, the call is made
// again.
XMLScanner::Token XMLScanner::next()
{
    if (!m_error.isEmpty())
        return Token::Invalid;
    // The second half of an empty element: "<a/>" gives StartElement and, on the next call,
    // EndElement, with m_name left as startTag() set it.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        return Token::EndElement; // the name is the start tag's
    }
    for (;;) {
        // Running out of bytes is an end only once the end of input was told. Then the document
        // must have had its element, and m_starts must be empty, or it was cut short.
        if (m_pos >= m_data.size()) {
            if (!m_endOfInput)
                return Token::NeedMore;
            if (!m_rootSeen)
                return fail(QStringLiteral("the document holds no element"));
            if (!m_starts.isEmpty())
                return fail(kEndsEarly);
            return Token::EndDocument;
        }
        const qsizetype before = m_pos;
        Token token = Token::NeedMore;
        if (m_data.at(m_pos) == '<')
            token = markup();
        else if (m_starts.isEmpty())
            token = whitespaceOutside();
        else
            token = characters();
        // The saved search belongs to the token that began at the old m_pos. Kept after a move, it
        // would make the next token's search skip bytes or start inside a quote.
        if (m_pos != before) {
            m_scanFrom = 0;
            m_quote = 0;
        }
        // NeedMore after reading something (a comment, white space) means: go on.
        if (token != Token::NeedMore || m_pos == before)
            return token;
    }
}

XMLScanner::Token XMLScanner::whitespaceOutside()
{
    const char *data = m_data.constData();
    if (!m_started && !m_markRead && uchar(data[m_pos]) == 0xEF) { // a byte order mark, first or never
        // The mark may itself be split between pieces, so one or two bytes of it wait for the
        // rest.
        if (m_data.size() - m_pos < 3)
            return m_endOfInput ? fail(QStringLiteral("the document is not UTF-8")) : Token::NeedMore;
        if (QByteArrayView(data + m_pos, 3) != "\xEF\xBB\xBF")
            return fail(QStringLiteral("the document is not UTF-8"));
        // m_started stays false here, as an XML declaration may follow the mark. White space sets
        // it, so a declaration after a blank is refused.
        m_markRead = true;
        m_pos += 3;
        return Token::NeedMore;
    }
    qsizetype at = m_pos;
    while (at < m_data.size() && isSpace(uchar(data[at])))
        ++at;
    if (at < m_data.size() && data[at] != '<')
        return fail(QStringLiteral("text outside the document's element"));
    m_started = true;
    m_pos = at;
    return Token::NeedMore;
}

// Looks for the terminator and moves m_pos past it. When it is not there yet, m_pos stays, and the
// next call goes on from m_scanFrom instead of reading a long comment from its start again.
bool XMLScanner::skipUntil(QByteArrayView terminator)
{
    const qsizetype from = std::max(m_scanFrom, m_pos + 2);
    const qsizetype found = QByteArrayView(m_data).indexOf(terminator, from);
    if (found < 0) {
        // Steps back by one byte less than the terminator, which may be split between pieces: with
        // "--" as the last bytes, the search for "-->" resumes at the first of these dashes and
        // finds it when ">" comes.
        m_scanFrom = std::max(from, m_data.size() - terminator.size() + 1);
        return false;
    }
    m_pos = found + terminator.size();
    return true;
}

// Reads what begins with "<" at m_pos. The second byte decides: "?" an instruction, "!" a comment
// or CDATA section, "/" an end tag, anything else a start tag.
XMLScanner::Token XMLScanner::markup()
{
    const qsizetype available = m_data.size() - m_pos;
    const auto more = [this] { return m_endOfInput ? fail(kEndsEarly) : Token::NeedMore; };
    if (available < 2)
        return more();
    const QByteArrayView rest = QByteArrayView(m_data).sliced(m_pos);
    const char second = rest[1];
    if (second == '?') {
        const qsizetype start = m_pos;
        if (!skipUntil("?>"))
            return more();
        // skipUntil() has moved m_pos behind "?>"; the 4 taken off are the two bytes of "<?" and
        // the two of "?>".
        const QByteArrayView instruction = QByteArrayView(m_data).sliced(start + 2, m_pos - start - 4);
        qsizetype nameEnd = 0;
        while (nameEnd < instruction.size() && !isSpace(uchar(instruction[nameEnd])))
            ++nameEnd;
        const QByteArrayView target = instruction.first(nameEnd);
        if (target.isEmpty() || !isNameStart(uchar(target[0])))
            return fail(QStringLiteral("a processing instruction is not well-formed"));
        if (target.compare("xml", Qt::CaseInsensitive) == 0) {
            // The name "xml" in another letter case is refused wherever it stands; in small
            // letters it must come before everything but a byte order mark.
            if (m_started || target != "xml")
                return fail(QStringLiteral("an XML declaration that is not at the document's start"));
            if (!checkDeclaration(start + 5, m_pos - 2))
                return Token::Invalid;
        }
        m_started = true;
        return Token::NeedMore;
    }
    if (second == '!') {
        static constexpr QByteArrayView comment("<!--");
        static constexpr QByteArrayView cdata("<![CDATA[");
        for (const QByteArrayView form : {comment, cdata}) {
            // The bytes so far could still become this form: "<!-" waits, while "<!D" matches the
            // start of neither and falls through to the refusal below the loop.
            if (available < form.size() && form.startsWith(rest))
                return more();
            if (!rest.startsWith(form))
                continue;
            if (form == cdata && m_starts.isEmpty())
                return fail(QStringLiteral("a CDATA section outside the document's element"));
            // Starts the search behind the opening, so that its own dashes can't close it: in
            // "<!-->" the "-->" at offset 2 is not taken for the end.
            m_scanFrom = std::max(m_scanFrom, m_pos + form.size());
            if (!skipUntil(form == comment ? QByteArrayView("-->") : QByteArrayView("]]>")))
                return more();
            m_started = true;
            return Token::NeedMore;
        }
        return fail(QStringLiteral("a document type declaration or other markup that is not read"));
    }
    if (second == '/') {
        // An end tag has no quoted values, so the first ">" closes it. The terminator is one byte,
        // so a search that fails goes on exactly at the end of the data.
        const qsizetype from = std::max(m_scanFrom, m_pos + 2);
        const qsizetype end = QByteArrayView(m_data).indexOf('>', from);
        if (end < 0) {
            m_scanFrom = m_data.size();
            return more();
        }
        return endTag(end);
    }
    const qsizetype end = tagEnd();
    if (end == -2)
        return fail(kMalformedTag);
    if (end < 0)
        return more();
    return startTag(end);
}

// The ">" that closes the start tag at m_pos, outside quoted values; -1 when it has not come,
// -2 when a "<" comes first.
qsizetype XMLScanner::tagEnd()
{
    const char *data = m_data.constData();
    // next() clears m_scanFrom whenever m_pos moves, so a value past m_pos comes from this same
    // tag, and the quote it stopped in is taken up again. In a tag such as <a b="x>y"> the first
    // ">" is passed over even when a piece ends between the quotes.
    const bool resuming = m_scanFrom > m_pos;
    char quote = resuming ? m_quote : 0;
    for (qsizetype at = resuming ? m_scanFrom : m_pos + 1; at < m_data.size(); ++at) {
        const char c = data[at];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return at;
        } else if (c == '<') {
            return -2;
        }
    }
    m_scanFrom = m_data.size();
    m_quote = quote;
    return -1;
}

// Reads a name from `at`, stopping before `end`, and leaves `at` behind it; `into`, when given,
// receives the text. On false, `at` may have moved, and the callers give up the tag.
bool XMLScanner::readName(qsizetype &at, qsizetype end, QString *into)
{
    const uchar *data = reinterpret_cast<const uchar *>(m_data.constData());
    const qsizetype start = at;
    if (at >= end || !isNameStart(data[at]))
        return false;
    int colons = 0;
    bool ascii = true;
    while (at < end && isNameChar(data[at])) {
        colons += data[at] == ':';
        ascii = ascii && data[at] < 0x80;
        ++at;
    }
    // Without namespaces a name is still one prefix and one local part at most.
    if (colons > 1 || (colons == 1 && (data[start] == ':' || data[at - 1] == ':')))
        return false;
    // isNameChar() lets through every byte from 0x80 up, so the sequences are checked here. One
    // cut off by the end of the name gives 0 and is refused too.
    if (!ascii) {
        for (qsizetype i = start; i < at;) {
            char32_t code = 0;
            const int length = data[i] < 0x80 ? 1 : utf8At(data + i, at - i, code);
            if (length <= 0)
                return false;
            i += length;
        }
    }
    if (into) {
        if (ascii) {
            into->resize(at - start);
            QChar *out = into->data();
            for (qsizetype i = start; i < at; ++i)
                *out++ = QChar(char16_t(data[i]));
        } else {
            *into = QString::fromUtf8(m_data.constData() + start, at - start);
        }
    }
    return true;
}

// Checks the attributes between `at` and `end` and keeps the namespace declarations among them in
// m_namespaces; other values are checked and let go. The tag is complete, so anything unfinished
// is an error and not a reason to wait.
bool XMLScanner::readAttributes(qsizetype at, qsizetype end)
{
    const char *data = m_data.constData();
    for (;;) {
        const qsizetype before = at;
        while (at < end && isSpace(uchar(data[at])))
            ++at;
        if (at == end)
            return true;
        const qsizetype nameAt = at;
        // `before` is where the last value or the element's name ended. No white space since then
        // means two things run together, as in a="1"b="2", which is refused.
        if (at == before || !readName(at, end, nullptr))
            return false;
        const QByteArrayView name(data + nameAt, at - nameAt);
        while (at < end && isSpace(uchar(data[at])))
            ++at;
        if (at == end || data[at] != '=')
            return false;
        ++at;
        while (at < end && isSpace(uchar(data[at])))
            ++at;
        if (at == end || (data[at] != '"' && data[at] != '\''))
            return false;
        const char quote = data[at++];
        const void *close = std::memchr(data + at, quote, size_t(end - at));
        if (!close)
            return false;
        const qsizetype closeAt = static_cast<const char *>(close) - data;
        if (!isAttributeValue(data + at, closeAt - at))
            return false;
        // The prefix is what follows "xmlns:", and empty for the default namespace: "xmlns:D" is
        // cut at 6 and gives "D", "xmlns" is cut at 5 and gives the empty text.
        if (name == "xmlns" || name.startsWith("xmlns:"))
            m_namespaces.append({QString::fromUtf8(name.sliced(name.size() > 5 ? 6 : 5)), attributeText(data + at, closeAt - at)});
        at = closeAt + 1;
    }
}

// Reads the start tag whose ">" is at `end`. m_pos moves only after every check has passed.
XMLScanner::Token XMLScanner::startTag(qsizetype end)
{
    qsizetype at = m_pos + 1;
    const qsizetype nameStart = at;
    if (!readName(at, end, &m_name))
        return fail(kMalformedTag);
    if (m_rootSeen && m_starts.isEmpty())
        return fail(QStringLiteral("a second element after the document's element"));
    // The list holds the declarations of one tag; without this the handler would be given those of
    // earlier tags again.
    m_namespaces.clear();
    // For "<a/>" at position 0, `end` is 3 and `at` is 2 after the name, so the "/" at 2 counts.
    // The attributes are then read up to the slash, which would otherwise be taken for the start
    // of a name.
    const bool empty = m_data.at(end - 1) == '/' && end - 1 >= at;
    if (!readAttributes(at, empty ? end - 1 : end))
        return fail(kMalformedTag);
    if (empty) {
        m_pendingEnd = true;
    } else {
        // m_open holds the names of the open elements end to end, m_starts where each begins:
        // inside "<a><bc>" they are "abc" and 0, 1. The offset must be noted before the name is
        // appended.
        m_starts.append(m_open.size());
        m_open.append(m_data.constData() + nameStart, at - nameStart);
    }
    m_rootSeen = true;
    m_started = true;
    m_pos = end + 1;
    return Token::StartElement;
}

XMLScanner::Token XMLScanner::endTag(qsizetype end)
{
    qsizetype at = m_pos + 2;
    const qsizetype nameStart = at;
    if (!readName(at, end, &m_name))
        return fail(kMalformedTag);
    const QByteArrayView name = QByteArrayView(m_data).sliced(nameStart, at - nameStart);
    while (at < end && isSpace(uchar(m_data.at(at))))
        ++at;
    if (at != end)
        return fail(kMalformedTag);
    // Everything from the last offset on is the innermost open name. The comparison is of bytes,
    // prefix and letter case included: "</D:href>" does not close "<d:href>".
    if (m_starts.isEmpty() || QByteArrayView(m_open).sliced(m_starts.last()) != name)
        return fail(QStringLiteral("an end tag that does not match its start"));
    m_open.truncate(m_starts.last());
    m_starts.removeLast();
    m_pos = end + 1;
    return Token::EndElement;
}

// Hands out the text from m_pos up to the next "<", the end of the data or 64 KiB, whichever is
// first. What may be incomplete at the end of the data is left for the next call: "ab&am" gives
// "ab" and then NeedMore; once "p;" has come, the next text is "&".
XMLScanner::Token XMLScanner::characters()
{
    const char *data = m_data.constData();
    const qsizetype size = m_data.size();
    // A long text is handed out in pieces, as it comes.
    const qsizetype limit = std::min(size, m_pos + 64 * 1024);
    const void *open = std::memchr(data + m_pos, '<', size_t(limit - m_pos));
    const qsizetype stop = open ? static_cast<const char *>(open) - data : limit;
    // Never more UTF-16 units than bytes; a reference or sequence may reach a little past `stop`.
    m_text.resize(stop - m_pos + 64);
    QChar *const begin = m_text.data();
    QChar *out = begin;
    qsizetype at = m_pos;
    while (at < stop) {
        const uchar c = uchar(data[at]);
        if (c >= 0x20 && c < 0x80 && c != '&') {
            *out++ = QChar(char16_t(c));
            ++at;
        } else if (c == '&') {
            char32_t code = 0;
            // Looks as far as `size`, not `stop`, so a reference across the 64 KiB mark is read
            // whole. Once the input has ended, an unfinished one is an error.
            const int length = referenceAt(data + at, size - at, !m_endOfInput, code);
            if (length < 0)
                return fail(QStringLiteral("an unknown or unfinished reference"));
            if (length == 0)
                break;
            append(out, code);
            at += length;
        } else if (c == '\r') {
            // A line ends in "\n" however it was written.
            if (at + 1 >= size && !m_endOfInput)
                break;
            *out++ = QChar(u'\n');
            // "\r\n" is taken as one line end. A "\r" that is the last byte at hand waits above,
            // because a "\n" in the next piece would otherwise count as a second one.
            at += at + 1 < size && data[at + 1] == '\n' ? 2 : 1;
        } else if (c == '\n' || c == '\t') {
            *out++ = QChar(char16_t(c));
            ++at;
        } else if (c < 0x20) {
            return fail(QStringLiteral("a character XML does not allow"));
        } else {
            char32_t code = 0;
            const int length = utf8At(reinterpret_cast<const uchar *>(data + at), size - at, code);
            if (length < 0 || (length == 0 && m_endOfInput))
                return fail(QStringLiteral("the document is not UTF-8"));
            if (length == 0)
                break;
            if (!isXMLChar(code))
                return fail(QStringLiteral("a character XML does not allow"));
            append(out, code);
            at += length;
        }
    }
    m_text.resize(out - begin);
    m_pos = at;
    m_started = true;
    // Empty means that the first character is itself incomplete; m_pos has not moved, so next()
    // passes NeedMore on to the caller.
    return m_text.isEmpty() ? Token::NeedMore : Token::Characters;
}

// Looks in the declaration, from behind "<?xml" to before "?>", for an encoding. None named is
// accepted, as is "utf-8" in any letter case; another name, or one without quotes, fails the
// document, since the bytes are read as UTF-8 throughout.
bool XMLScanner::checkDeclaration(qsizetype from, qsizetype to)
{
    const QByteArrayView declaration = QByteArrayView(m_data).sliced(from, to - from);
    const qsizetype key = declaration.indexOf("encoding");
    if (key < 0)
        return true;
    qsizetype at = key + 8;
    while (at < declaration.size() && isSpace(uchar(declaration[at])))
        ++at;
    if (at < declaration.size() && declaration[at] == '=')
        ++at;
    while (at < declaration.size() && isSpace(uchar(declaration[at])))
        ++at;
    if (at < declaration.size() && (declaration[at] == '"' || declaration[at] == '\'')) {
        const qsizetype close = declaration.indexOf(declaration[at], at + 1);
        if (close > at && declaration.sliced(at + 1, close - at - 1).compare("utf-8", Qt::CaseInsensitive) == 0)
            return true;
    }
    fail(QStringLiteral("the document is not UTF-8"));
    return false;
}

} // namespace Pelk
