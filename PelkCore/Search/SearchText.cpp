/*
 * Finds a text in names and contents whatever the letter case. The constructor composes the text
 * once and, if it is pure ASCII, also keeps lower-cased bytes. foundInUtf8 scans ASCII haystacks
 * directly with those bytes and passes decoded non-ASCII ones to foundIn, which composes them
 * first, so both sides meet in the same form.
 */
#include "SearchText.h"

#include "Platform/FileNameCodec.h"

#include <algorithm>

namespace Pelk {

namespace {

inline char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// needle is lower-case ASCII and not empty.
bool containsAsciiIgnoringCase(QByteArrayView haystack, const QByteArray &needle)
{
    const qsizetype n = needle.size();
    if (n > haystack.size())
        return false;
    const char first = needle.at(0);
    const char *data = haystack.data();
    // last is the final possible start, so it is included: 5 bytes and a needle of 2 give starts 0
    // to 3.
    for (qsizetype i = 0, last = haystack.size() - n; i <= last; ++i) {
        if (lowerAscii(data[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < n && lowerAscii(data[i + j]) == needle.at(j))
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

} // namespace

SearchText::SearchText(const QString &text) : m_text(normalized(text))
{
    m_isAscii = isAscii(QStringView(m_text));
    if (m_isAscii)
        m_ascii = m_text.toLatin1().toLower();
}

QString SearchText::normalized(QStringView text)
{
    // ASCII is already in composed form, so normalizing it would change nothing.
    if (isAscii(text))
        return text.toString();
    return text.toString().normalized(QString::NormalizationForm_C);
}

bool SearchText::isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool SearchText::isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool SearchText::foundIn(QStringView haystack) const
{
    if (m_text.isEmpty())
        return true;
    if (isAscii(haystack))
        return haystack.contains(m_text, Qt::CaseInsensitive);
    return normalized(haystack).contains(m_text, Qt::CaseInsensitive);
}

bool SearchText::foundInUtf8(QByteArrayView haystack) const
{
    // An empty text matches everything; returning here also keeps an empty needle from
    // containsAsciiIgnoringCase, which reads its first byte.
    if (m_text.isEmpty())
        return true;
    if (isAscii(haystack)) {
        if (m_isAscii)
            return containsAsciiIgnoringCase(haystack, m_ascii);
        // Text beyond ASCII can still match ASCII by case folding (the Kelvin sign and k).
        return QString::fromLatin1(haystack).contains(m_text, Qt::CaseInsensitive);
    }
    // A name that is not UTF-8 is searched as shown (a stray byte as one U+FFFD).
    return foundIn(FileNameCodec::display(FileNameCodec::decode(haystack)));
}

bool SearchText::equals(QStringView other) const
{
    return QStringView(m_text).compare(normalized(other), Qt::CaseInsensitive) == 0;
}

// The argument is the longer side: the text "re" accepts "Report", not the other way round.
bool SearchText::beginsWithLowered(QStringView other) const
{
    return normalized(other).toLower().startsWith(m_text.toLower());
}

} // namespace Pelk
