#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// The archive kinds the application knows by name or content. Only zip, tar and tarGz are
// read and written; the others are recognised so that callers can say so.
enum class ArchiveFormat { zip, tar, tarGz, tarBz2, tarXz, sevenZip, rar, unknown };

namespace ArchiveFormats {

// Every case, in declaration order.
const QList<ArchiveFormat> &allCases();
// The stored text of a case: its name ("zip", "tarGz", ...).
QString rawValue(ArchiveFormat format);
// The case whose rawValue is exactly text, or none.
std::optional<ArchiveFormat> fromRawValue(const QString &text);

} // namespace ArchiveFormats

} // namespace Pelk
