#pragma once

#include <QByteArray>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace Pelk {

// The one property-list codec of the application: the tag attribute's value (a binary
// property list, bplist00, whose root is an array of strings), the Finder comment (one string)
// and the information of an application bundle (a dictionary, usually in the XML form). Values
// come from outside (any copied or extracted file can carry one), so the reader checks every
// offset, reference and count against the data, bounds the nesting, the objects it makes and
// the characters it decodes, and refuses anything malformed as a whole.
namespace TagPlist {

// Larger values are refused unread; the system's limit for one attribute value.
constexpr qsizetype maximumSize = 65536;
// The most characters a value may decode to, all strings, keys and data together. One object
// can be referenced many times, so a small value could otherwise decode to hundreds of
// megabytes; a value written without such sharing never decodes to more characters than it
// has bytes.
constexpr qsizetype maximumDecodedCharacters = maximumSize;

struct Limits
{
    qsizetype maximumSize = TagPlist::maximumSize;
    qsizetype maximumCharacters = maximumDecodedCharacters;
    int maximumDepth = 32;            // containers inside containers
    qsizetype maximumObjects = 65536; // values made, shared ones counted each time
};

QByteArray encodeStringArray(const QStringList &strings);
// A binary property list whose one object is the string.
QByteArray encodeString(const QString &text);

// The value of a property list in the binary (bplist00) or XML form: a QString, QVariantList
// (arrays and sets), QVariantMap (dictionaries), qint64 (integers and UIDs), double, bool,
// QByteArray (data), QDateTime (UTC) or a null QVariant (the binary null). Nothing when the
// data is not a well-formed property list within the limits.
std::optional<QVariant> decode(const QByteArray &data, const Limits &limits = {});

// The strings, or nothing when the data is not a well-formed property list whose root is an
// array of strings, or decodes to more than maximumDecodedCharacters.
std::optional<QStringList> decodeStringArray(const QByteArray &data);

} // namespace TagPlist

} // namespace Pelk
