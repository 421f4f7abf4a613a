#include "TagPlist.h"

#include <QXmlStreamReader>
#include <QtEndian>

namespace Pelk::TagPlist {

namespace {

constexpr char kMagic[] = "bplist00";
constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

int bytesFor(quint64 value)
{
    return value <= 0xff ? 1 : value <= 0xffff ? 2 : value <= 0xffffffffu ? 4 : 8;
}

void appendUInt(QByteArray &out, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A marker with a 4-bit count, or 0xF and a following integer object for longer counts.
void appendMarker(QByteArray &out, quint8 type, quint64 count)
{
    if (count < 15) {
        out.append(char((type << 4) | count));
        return;
    }
    out.append(char((type << 4) | 0xf));
    const int size = bytesFor(count);
    out.append(char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
    appendUInt(out, count, size);
}

void appendString(QByteArray &out, const QString &text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        appendMarker(out, 0x5, quint64(text.size()));
        out.append(text.toLatin1());
        return;
    }
    appendMarker(out, 0x6, quint64(text.size()));
    for (QChar c : text)
        appendUInt(out, c.unicode(), 2);
}

class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    std::optional<QStringList> read();

private:
    std::optional<quint64> uintAt(qsizetype at, int size, qsizetype limit) const
    {
        if (at < 0 || size < 1 || size > 8 || at > limit - size)
            return std::nullopt;
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | quint8(m_data[at + i]);
        return value;
    }
    // The object's count (length) and where its payload starts.
    std::optional<std::pair<quint64, qsizetype>> countAt(qsizetype at) const;
    std::optional<qsizetype> objectOffset(quint64 index) const;
    std::optional<QString> stringAt(qsizetype at) const;
    // The number of characters of the string object at, without decoding it.
    std::optional<qsizetype> stringLength(qsizetype at) const;

    const QByteArray &m_data;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    qsizetype m_tableStart = 0; // also the end of the object area
};

std::optional<std::pair<quint64, qsizetype>> Reader::countAt(qsizetype at) const
{
    const quint8 marker = quint8(m_data[at]);
    if ((marker & 0xf) != 0xf)
        return std::pair{quint64(marker & 0xf), at + 1};
    if (at + 1 >= m_tableStart)
        return std::nullopt;
    const quint8 intMarker = quint8(m_data[at + 1]);
    if ((intMarker & 0xf0) != 0x10 || (intMarker & 0xf) > 3)
        return std::nullopt;
    const int size = 1 << (intMarker & 0xf);
    const auto count = uintAt(at + 2, size, m_tableStart);
    if (!count || *count > quint64(m_tableStart))
        return std::nullopt; // no object can be longer than the data
    return std::pair{*count, at + 2 + size};
}

std::optional<qsizetype> Reader::objectOffset(quint64 index) const
{
    if (index >= m_objectCount)
        return std::nullopt;
    const auto offset = uintAt(m_tableStart + qsizetype(index) * m_offsetSize, m_offsetSize, m_data.size() - kTrailerSize);
    if (!offset || *offset < quint64(kHeaderSize) || *offset >= quint64(m_tableStart))
        return std::nullopt;
    return qsizetype(*offset);
}

std::optional<qsizetype> Reader::stringLength(qsizetype at) const
{
    const quint8 type = quint8(m_data[at]) >> 4;
    if (type != 0x5 && type != 0x6)
        return std::nullopt;
    const auto counted = countAt(at);
    if (!counted)
        return std::nullopt;
    return qsizetype(counted->first);
}

std::optional<QString> Reader::stringAt(qsizetype at) const
{
    const quint8 type = quint8(m_data[at]) >> 4;
    if (type != 0x5 && type != 0x6)
        return std::nullopt;
    const auto counted = countAt(at);
    if (!counted)
        return std::nullopt;
    const auto [count, start] = *counted;
    const quint64 bytes = type == 0x5 ? count : count * 2;
    if (bytes > quint64(m_tableStart - start))
        return std::nullopt;
    if (type == 0x5) {
        QByteArrayView text(m_data.constData() + start, qsizetype(bytes));
        if (std::any_of(text.begin(), text.end(), [](char c) { return quint8(c) >= 0x80; }))
            return std::nullopt;
        return QString::fromLatin1(text);
    }
    QString text(qsizetype(count), Qt::Uninitialized);
    for (qsizetype i = 0; i < qsizetype(count); ++i)
        text[i] = QChar(qFromBigEndian<quint16>(m_data.constData() + start + 2 * i));
    return text;
}

std::optional<QStringList> Reader::read()
{
    const qsizetype size = m_data.size();
    if (size < kHeaderSize + 1 + 1 + kTrailerSize || size > maximumSize || !m_data.startsWith(kMagic))
        return std::nullopt;
    const qsizetype trailer = size - kTrailerSize;
    m_offsetSize = quint8(m_data[trailer + 6]);
    m_refSize = quint8(m_data[trailer + 7]);
    m_objectCount = *uintAt(trailer + 8, 8, size);
    const quint64 top = *uintAt(trailer + 16, 8, size);
    const quint64 tableStart = *uintAt(trailer + 24, 8, size);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
        return std::nullopt;
    if (m_objectCount < 1 || m_objectCount > quint64(size) || top >= m_objectCount)
        return std::nullopt;
    if (tableStart <= quint64(kHeaderSize) || tableStart > quint64(trailer)
        || m_objectCount * quint64(m_offsetSize) > quint64(trailer) - tableStart)
        return std::nullopt;
    m_tableStart = qsizetype(tableStart);

    const auto root = objectOffset(top);
    if (!root || (quint8(m_data[*root]) >> 4) != 0xA)
        return std::nullopt;
    const auto counted = countAt(*root);
    if (!counted)
        return std::nullopt;
    const auto [count, refsStart] = *counted;
    if (count > m_objectCount || count * quint64(m_refSize) > quint64(m_tableStart - refsStart))
        return std::nullopt;
    QStringList strings;
    strings.reserve(qsizetype(count));
    qsizetype decoded = 0;
    for (quint64 i = 0; i < count; ++i) {
        const auto ref = uintAt(refsStart + qsizetype(i) * m_refSize, m_refSize, m_tableStart);
        const auto offset = ref ? objectOffset(*ref) : std::nullopt;
        const auto length = offset ? stringLength(*offset) : std::nullopt;
        // The total is checked before a string is made, so a value that references one long
        // string over and over is refused without ever decoding it.
        if (!length || *length > maximumDecodedCharacters - decoded)
            return std::nullopt;
        decoded += *length;
        const auto text = stringAt(*offset);
        if (!text)
            return std::nullopt;
        strings.push_back(*text);
    }
    return strings;
}

// The XML form of the same value, as other tools sometimes write it:
// <plist version="1.0"><array><string>…</string>…</array></plist>. Nothing else is accepted.
std::optional<QStringList> readXml(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    enum class Expect { Plist, Array, StringOrEnd, End } expect = Expect::Plist;
    QStringList strings;
    qsizetype decoded = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (expect == Expect::Plist && name == QLatin1String("plist")) {
                expect = Expect::Array;
            } else if (expect == Expect::Array && name == QLatin1String("array")) {
                expect = Expect::StringOrEnd;
            } else if (expect == Expect::StringOrEnd && name == QLatin1String("string")) {
                strings.push_back(xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement));
                decoded += strings.last().size();
                if (decoded > maximumDecodedCharacters) // entities can expand
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (expect == Expect::StringOrEnd && xml.name() == QLatin1String("array"))
                expect = Expect::End;
            else if (!(expect == Expect::End && xml.name() == QLatin1String("plist")))
                return std::nullopt;
        } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            return std::nullopt;
        }
    }
    if (xml.hasError() || expect != Expect::End)
        return std::nullopt;
    return strings;
}

} // namespace

QByteArray encodeStringArray(const QStringList &strings)
{
    const quint64 objectCount = quint64(strings.size()) + 1;
    const int refSize = bytesFor(objectCount);
    QByteArray out(kMagic, kHeaderSize);
    QList<quint64> offsets;
    offsets.push_back(quint64(out.size()));
    appendMarker(out, 0xA, quint64(strings.size()));
    for (qsizetype i = 0; i < strings.size(); ++i)
        appendUInt(out, quint64(i + 1), refSize);
    for (const QString &text : strings) {
        offsets.push_back(quint64(out.size()));
        appendString(out, text);
    }
    const quint64 tableStart = quint64(out.size());
    const int offsetSize = bytesFor(offsets.last());
    for (quint64 offset : std::as_const(offsets))
        appendUInt(out, offset, offsetSize);
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendUInt(out, objectCount, 8);
    appendUInt(out, 0, 8);
    appendUInt(out, tableStart, 8);
    return out;
}

std::optional<QStringList> decodeStringArray(const QByteArray &data)
{
    if (data.size() > maximumSize)
        return std::nullopt;
    if (data.startsWith("bplist"))
        return Reader(data).read();
    return readXml(data);
}

} // namespace Pelk::TagPlist
