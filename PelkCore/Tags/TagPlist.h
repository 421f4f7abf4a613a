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

QByteArray encodeStringArray(const QStringList &strings);
// The strings, or nothing when the data is not a well-formed bplist00 array of strings.
std::optional<QStringList> decodeStringArray(const QByteArray &data);

} // namespace TagPlist

} // namespace Pelk
