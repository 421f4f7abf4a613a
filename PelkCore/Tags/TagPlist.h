#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace Pelk {

// The tag attribute's value: a binary property list (bplist00) whose root is an array of
// strings (the XML form of the same value is read too). Values come from outside (any copied or extracted file can carry one), so the
// reader checks every offset, reference and count against the data and accepts nothing but
// an array of strings.
namespace TagPlist {

// Larger values are refused unread; the system's limit for one attribute value.
constexpr qsizetype maximumSize = 65536;
// The most characters a value may decode to, all strings together. One string object can be
// referenced many times, so a small value could otherwise decode to hundreds of megabytes;
// a value written without such sharing never decodes to more characters than it has bytes.
constexpr qsizetype maximumDecodedCharacters = maximumSize;

QByteArray encodeStringArray(const QStringList &strings);
// The strings, or nothing when the data is not a well-formed bplist00 array of strings or
// decodes to more than maximumDecodedCharacters.
std::optional<QStringList> decodeStringArray(const QByteArray &data);

} // namespace TagPlist

} // namespace Pelk
