/*
 * Writes strings as binary property lists and reads property lists in either form into QVariant
 * values. decode picks the reader by the first bytes: BinaryReader checks the trailer first, since
 * the later lookups need its sizes and table position, then follows references down from the top
 * object; XmlReader takes the tokens in order. In both, container calls back into the single-value
 * method with depth + 1, and one Budget per decode counts the characters and objects made. An
 * empty optional inside is passed up and ends the whole decode, so no partial value comes out.
 */
#include "TagPlist.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtEndian>

#include <bit>
#include <cmath>

namespace Pelk::TagPlist {

namespace {

constexpr char kMagic[] = "bplist00";
constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

// The narrowest of the widths 1, 2, 4 and 8 that holds the value: 255 takes 1 byte, 256 takes 2,
// 65536 takes 4.
int bytesFor(quint64 value)
{
    return value <= 0xff ? 1 : value <= 0xffff ? 2 : value <= 0xffffffffu ? 4 : 8;
}

// Writes the highest byte first, as the format is big-endian: 258 in 2 bytes becomes 01 02.
void appendUInt(QByteArray &out, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A marker with a 4-bit count, or 0xF and a following integer object for longer counts.
void appendMarker(QByteArray &out, quint8 type, quint64 count)
{
    // 15 itself needs the long form, because 0xF in the low half is the sign that a count object
    // follows. An array of 20 starts with AF 10 14.
    if (count < 15) {
        out.append(char((type << 4) | count));
        return;
    }
    out.append(char((type << 4) | 0xf));
    const int size = bytesFor(count);
    // The low half of an integer marker is the power of two of its size, so 1, 2, 4 and 8 bytes
    // give 0 to 3.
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
    // The count is in UTF-16 units, not bytes or code points, so a character outside the basic
    // plane counts as two.
    appendMarker(out, 0x6, quint64(text.size()));
    for (QChar c : text)
        appendUInt(out, c.unicode(), 2);
}

// Shared by both readers: the budget of one decode.
struct Budget
{
    // Held by reference: the limits must outlive the reader that owns this budget.
    const Limits &limits;
    qsizetype characters = 0;
    qsizetype objects = 0;

    bool spendCharacters(quint64 count)
    {
        // Compares with what is left instead of adding first, so a huge count cannot overflow the
        // sum. characters grows only after the check and thus stays within the maximum.
        if (count > quint64(limits.maximumCharacters - characters))
            return false;
        characters += qsizetype(count);
        return true;
    }
    bool spendObject() { return ++objects <= limits.maximumObjects; }
};

class BinaryReader
{
public:
    BinaryReader(const QByteArray &data, const Limits &limits) : m_data(data), m_budget{limits} {}

    std::optional<QVariant> read();

private:
    // Reads a big-endian number that must end at or before limit, which callers keep within the
    // data. Subtracting size from limit, rather than adding it to at, avoids an overflow for a
    // large at.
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
    std::optional<QVariant> object(quint64 index, int depth);
    std::optional<QVariant> scalar(qsizetype at, quint8 marker);
    std::optional<QVariant> string(qsizetype at, quint8 type);
    std::optional<QVariant> container(qsizetype at, quint8 type, int depth);
    // Callers must first have checked that the whole reference list fits before the offset table;
    // container does so before its loops, which also keeps the multiplication small.
    std::optional<quint64> ref(qsizetype refs, quint64 i) const
    {
        const auto value = uintAt(refs + qsizetype(i) * m_refSize, m_refSize, m_tableStart);
        if (!value || *value >= m_objectCount)
            return std::nullopt;
        return value;
    }

    // Not a copy, so the data must outlive the reader.
    const QByteArray &m_data;
    Budget m_budget;
    // read fills these four fields from the trailer before it asks for the first object; the
    // bounds checks of the other methods depend on them.
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    qsizetype m_tableStart = 0; // also the end of the object area
};

// Needs at inside the object area, as objectOffset guarantees. For 5F 10 14 at offset 8 the count
// is 20 and the payload starts at 11; for 53 at offset 8 they are 3 and 9.
std::optional<std::pair<quint64, qsizetype>> BinaryReader::countAt(qsizetype at) const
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
    // The bound also keeps the doubling of the count in string and container from overflowing.
    if (!count || *count > quint64(m_tableStart))
        return std::nullopt; // no object can be longer than the data
    return std::pair{*count, at + 2 + size};
}

std::optional<qsizetype> BinaryReader::objectOffset(quint64 index) const
{
    if (index >= m_objectCount)
        return std::nullopt;
    const auto offset = uintAt(m_tableStart + qsizetype(index) * m_offsetSize, m_offsetSize, m_data.size() - kTrailerSize);
    // An object must start after the header and before the offset table, so neither the table nor
    // the trailer can be read as an object.
    if (!offset || *offset < quint64(kHeaderSize) || *offset >= quint64(m_tableStart))
        return std::nullopt;
    return qsizetype(*offset);
}

std::optional<QVariant> BinaryReader::scalar(qsizetype at, quint8 marker)
{
    const quint8 type = marker >> 4;
    const int size = 1 << (marker & 0xf);
    switch (type) {
    case 0x0:
        if (marker == 0x08 || marker == 0x09)
            return QVariant(marker == 0x09);
        // A present optional that holds a null QVariant: the null is a value here, while an empty
        // optional means malformed data.
        if (marker == 0x00)
            return QVariant();
        return std::nullopt;
    case 0x1: { // 1, 2, 4 and 8 bytes; 16-byte integers keep their low half
        if (size > 16)
            return std::nullopt;
        // For 16 bytes the read skips the first 8 and takes the last 8. Shorter integers are not
        // sign-extended: 10 FF is 255, and only the 8-byte and 16-byte forms can give a negative
        // number.
        const auto value = uintAt(at + 1 + std::max(0, size - 8), std::min(size, 8), m_tableStart);
        if (!value)
            return std::nullopt;
        return QVariant(qint64(*value));
    }
    case 0x2: { // 4- or 8-byte IEEE floats
        // Sizes above 8 already fail in uintAt; the test below refuses the 1-byte and 2-byte ones.
        const auto bits = uintAt(at + 1, size, m_tableStart);
        if (!bits || (size != 4 && size != 8))
            return std::nullopt;
        if (size == 4)
            return QVariant(double(std::bit_cast<float>(quint32(*bits))));
        return QVariant(std::bit_cast<double>(*bits));
    }
    case 0x3: { // seconds since 2001-01-01 UTC, as an 8-byte float
        const auto bits = uintAt(at + 1, 8, m_tableStart);
        if (marker != 0x33 || !bits)
            return std::nullopt;
        const double seconds = std::bit_cast<double>(*bits);
        // NaN and infinity have no integer value, and the bound keeps the milliseconds at 1e16 or
        // less, well within a qint64. 86400 seconds gives 2001-01-02.
        if (!std::isfinite(seconds) || std::abs(seconds) > 1e13)
            return std::nullopt;
        static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        return QVariant(epoch.addMSecs(qint64(seconds * 1000.0)));
    }
    case 0x8: { // a UID: 1 to 16 bytes
        // Here the low half is the length minus one, not a power of two: 0x80 has 1 byte and 0x8F
        // has 16, of which the low 8 are kept.
        const int bytes = (marker & 0xf) + 1;
        const auto value = uintAt(at + 1 + std::max(0, bytes - 8), std::min(bytes, 8), m_tableStart);
        if (!value)
            return std::nullopt;
        return QVariant(qint64(*value));
    }
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> BinaryReader::string(qsizetype at, quint8 type)
{
    const auto counted = countAt(at);
    if (!counted)
        return std::nullopt;
    const auto [count, start] = *counted;
    // count is in characters for the budget, bytes is the space taken in the data; they differ
    // only for UTF-16 text (type 0x6).
    const quint64 bytes = type == 0x6 ? count * 2 : count;
    // The budget is spent before anything is made, so a value that references one long
    // string over and over is refused without ever decoding it.
    if (bytes > quint64(m_tableStart - start) || !m_budget.spendCharacters(count))
        return std::nullopt;
    const QByteArrayView raw(m_data.constData() + start, qsizetype(bytes));
    if (type == 0x4)
        return QVariant(raw.toByteArray());
    if (type == 0x5) {
        // Type 0x5 promises ASCII, so a byte from 0x80 up makes the value malformed instead of
        // being read as Latin-1.
        if (std::any_of(raw.begin(), raw.end(), [](char c) { return quint8(c) >= 0x80; }))
            return std::nullopt;
        return QVariant(QString::fromLatin1(raw));
    }
    QString text(qsizetype(count), Qt::Uninitialized);
    for (qsizetype i = 0; i < qsizetype(count); ++i)
        text[i] = QChar(qFromBigEndian<quint16>(raw.data() + 2 * i));
    return QVariant(text);
}

std::optional<QVariant> BinaryReader::container(qsizetype at, quint8 type, int depth)
{
    // This also ends reference cycles: an array that refers to itself passes the offset checks,
    // but each round goes one level deeper.
    if (depth >= m_budget.limits.maximumDepth)
        return std::nullopt;
    const auto counted = countAt(at);
    if (!counted)
        return std::nullopt;
    const auto [count, refs] = *counted;
    // A dictionary stores all its key references, then all its value references. With 3 pairs, key
    // 1 is reference 1 and its value is reference 4.
    const quint64 refCount = type == 0xD ? count * 2 : count;
    // Checked before reserve, so a false count cannot ask for memory that the data does not back
    // up.
    if (count > m_objectCount || refCount * quint64(m_refSize) > quint64(m_tableStart - refs))
        return std::nullopt;
    if (type != 0xD) {
        QVariantList list;
        list.reserve(qsizetype(count));
        for (quint64 i = 0; i < count; ++i) {
            const auto index = ref(refs, i);
            auto value = index ? object(*index, depth + 1) : std::nullopt;
            if (!value)
                return std::nullopt;
            list.push_back(std::move(*value));
        }
        return QVariant(list);
    }
    QVariantMap map;
    for (quint64 i = 0; i < count; ++i) {
        const auto keyIndex = ref(refs, i);
        const auto valueIndex = ref(refs, count + i);
        const auto key = keyIndex ? object(*keyIndex, depth + 1) : std::nullopt;
        // Only text can be a key; a data object, which decodes to a QByteArray, fails here.
        if (!key || key->typeId() != QMetaType::QString || !valueIndex)
            return std::nullopt;
        auto value = object(*valueIndex, depth + 1);
        if (!value)
            return std::nullopt;
        // When a key occurs twice, the later value replaces the earlier one.
        map.insert(key->toString(), std::move(*value));
    }
    return QVariant(map);
}

std::optional<QVariant> BinaryReader::object(quint64 index, int depth)
{
    const auto at = objectOffset(index);
    // Spent on each visit, not once per stored object, so small nested arrays that share children
    // cannot multiply into a huge value.
    if (!at || !m_budget.spendObject())
        return std::nullopt;
    const quint8 marker = quint8(m_data[*at]);
    const quint8 type = marker >> 4;
    switch (type) {
    case 0x4:
    case 0x5:
    case 0x6:
        return string(*at, type);
    case 0xA:
    case 0xC:
    case 0xD:
        return container(*at, type, depth);
    default:
        return scalar(*at, marker);
    }
}

std::optional<QVariant> BinaryReader::read()
{
    const qsizetype size = m_data.size();
    // The least is 42 bytes: the header, one byte of object, one byte of table and the trailer.
    // This makes the unchecked trailer reads below valid.
    if (size < kHeaderSize + 1 + 1 + kTrailerSize || size > m_budget.limits.maximumSize || !m_data.startsWith(kMagic))
        return std::nullopt;
    const qsizetype trailer = size - kTrailerSize;
    m_offsetSize = quint8(m_data[trailer + 6]);
    m_refSize = quint8(m_data[trailer + 7]);
    m_objectCount = *uintAt(trailer + 8, 8, size);
    const quint64 top = *uintAt(trailer + 16, 8, size);
    const quint64 tableStart = *uintAt(trailer + 24, 8, size);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
        return std::nullopt;
    // An object count no greater than the size also keeps its product with the offset size, at
    // most 8, from overflowing below.
    if (m_objectCount < 1 || m_objectCount > quint64(size) || top >= m_objectCount)
        return std::nullopt;
    // The order matters: the table start is compared with the trailer first, because the unsigned
    // subtraction would wrap if it lay beyond it.
    if (tableStart <= quint64(kHeaderSize) || tableStart > quint64(trailer)
        || m_objectCount * quint64(m_offsetSize) > quint64(trailer) - tableStart)
        return std::nullopt;
    m_tableStart = qsizetype(tableStart);
    return object(top, 0);
}

// The XML form: <plist version="1.0"> holding one value of the elements below.
class XmlReader
{
public:
    XmlReader(const QByteArray &data, const Limits &limits) : m_xml(data), m_budget{limits} {}

    std::optional<QVariant> read()
    {
        // The second nextStart moves from the plist element to its value; an empty plist gives no
        // start there and is refused.
        if (!nextStart() || m_xml.name() != QLatin1String("plist") || !nextStart())
            return std::nullopt;
        auto value = this->value(0);
        // The end of plist must follow directly, so a second value is refused.
        if (!value || !nextEnd(QLatin1String("plist")))
            return std::nullopt;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement || (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()))
                return std::nullopt;
        }
        // atEnd is also true after a parse error, so leaving the loop does not yet mean that the
        // document ended well.
        if (m_xml.hasError())
            return std::nullopt;
        return value;
    }

private:
    // The next element's start (true) or the end of the enclosing one (false); text between
    // elements other than white space is refused.
    bool nextStart()
    {
        // Comments, processing instructions and white space are passed over. False can also mean
        // stray text or an error, so a caller that expects the end has to look at the token, as
        // container does.
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement || (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()))
                return false;
        }
        return false;
    }
    // Accepts only the end tag as the next thing of substance, so an element read with it must be
    // empty.
    bool nextEnd(QLatin1String name)
    {
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                return m_xml.name() == name;
            if (token == QXmlStreamReader::StartElement || (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()))
                return false;
        }
        return false;
    }
    std::optional<QString> text()
    {
        // Reads through the element's own end tag and reports a child element as an error.
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError() || !m_budget.spendCharacters(quint64(text.size())))
            return std::nullopt;
        return text;
    }
    // Called with the reader on an element's start tag; on success it leaves the reader on that
    // element's end tag, where the next nextStart or nextEnd goes on.
    std::optional<QVariant> value(int depth);
    std::optional<QVariant> container(bool isDict, int depth);

    QXmlStreamReader m_xml;
    Budget m_budget;
};

std::optional<QVariant> XmlReader::container(bool isDict, int depth)
{
    if (depth >= m_budget.limits.maximumDepth)
        return std::nullopt;
    QVariantList list;
    QVariantMap map;
    while (nextStart()) {
        QString key;
        if (isDict) {
            // A dictionary's children alternate between key and value, so each round takes two
            // elements; a key with no value after it refuses the whole dictionary.
            const auto name = m_xml.name() == QLatin1String("key") ? text() : std::nullopt;
            if (!name || !nextStart())
                return std::nullopt;
            key = *name;
        }
        auto item = value(depth + 1);
        if (!item)
            return std::nullopt;
        if (isDict)
            map.insert(key, std::move(*item));
        else
            list.push_back(std::move(*item));
    }
    // The loop also stops on stray text or at the end of input. Only an end tag means that the
    // container is complete.
    if (m_xml.hasError() || m_xml.tokenType() != QXmlStreamReader::EndElement)
        return std::nullopt;
    return isDict ? QVariant(map) : QVariant(list);
}

std::optional<QVariant> XmlReader::value(int depth)
{
    // Keys do not come through here: text reads them, so they cost characters but no object,
    // unlike keys in the binary form.
    if (!m_budget.spendObject())
        return std::nullopt;
    const QString name = m_xml.name().toString();
    if (name == QLatin1String("dict") || name == QLatin1String("array"))
        return container(name == QLatin1String("dict"), depth);
    // Handled before text is read, since the element's name is the value and it may have no
    // content.
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool truth = name == QLatin1String("true");
        return nextEnd(QLatin1String(truth ? "true" : "false")) ? std::optional<QVariant>(QVariant(truth)) : std::nullopt;
    }
    const auto content = text();
    if (!content)
        return std::nullopt;
    if (name == QLatin1String("string"))
        return QVariant(*content);
    if (name == QLatin1String("integer")) {
        bool ok = false;
        // Base 10 only; a number beyond 64 bits clears ok and is refused, not clamped.
        const qint64 number = content->trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    if (name == QLatin1String("real")) {
        bool ok = false;
        const double number = content->trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    if (name == QLatin1String("date")) {
        const QDateTime date = QDateTime::fromString(content->trimmed(), Qt::ISODate);
        return date.isValid() ? std::optional<QVariant>(QVariant(date.toUTC())) : std::nullopt;
    }
    if (name == QLatin1String("data")) {
        QString compact = *content;
        // The strict decoding below refuses any character outside the alphabet, including the line
        // breaks and indents that XML files commonly put into data.
        compact.remove(QRegularExpression(QStringLiteral("\\s")));
        const auto decoded = QByteArray::fromBase64Encoding(compact.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? std::optional<QVariant>(QVariant(*decoded)) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QByteArray encodeStringArray(const QStringList &strings)
{
    // Object 0 is the array and strings are objects 1 to n. For the one string "Red\n6" the array
    // is at 8, the string at 10 and the table at 16, which makes 50 bytes in all.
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
    // Offsets are recorded as the output grows, so the last is the largest and its width fits them
    // all. The root's offset is there even for no strings.
    const int offsetSize = bytesFor(offsets.last());
    for (quint64 offset : std::as_const(offsets))
        appendUInt(out, offset, offsetSize);
    // The trailer's 32 bytes are these six, the two sizes, then the object count, the top object's
    // index (0) and the table's start, 8 bytes each, where read looks for them.
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendUInt(out, objectCount, 8);
    appendUInt(out, 0, 8);
    appendUInt(out, tableStart, 8);
    return out;
}

QByteArray encodeString(const QString &text)
{
    QByteArray out(kMagic, kHeaderSize);
    appendString(out, text);
    const quint64 tableStart = quint64(out.size());
    // The string follows the header directly, so its offset is 8 and one byte is enough, however
    // long the text is.
    out.append(char(kHeaderSize)); // the one object's offset
    out.append(QByteArray(6, '\0'));
    out.append(char(1)); // offset size
    out.append(char(1)); // reference size
    appendUInt(out, 1, 8);
    appendUInt(out, 0, 8);
    appendUInt(out, tableStart, 8);
    return out;
}

std::optional<QVariant> decode(const QByteArray &data, const Limits &limits)
{
    if (data.size() > limits.maximumSize)
        return std::nullopt;
    // Tests the prefix without the version, so another binary version goes to BinaryReader and
    // fails its full check instead of being parsed as XML.
    if (data.startsWith("bplist"))
        return BinaryReader(data, limits).read();
    return XmlReader(data, limits).read();
}

std::optional<QStringList> decodeStringArray(const QByteArray &data)
{
    const auto value = decode(data);
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    const QVariantList list = value->toList();
    strings.reserve(list.size());
    for (const QVariant &item : list) {
        // One item that is not a string refuses the whole list. An empty array gives an empty
        // list, which is different from nothing.
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.push_back(item.toString());
    }
    return strings;
}

} // namespace Pelk::TagPlist
