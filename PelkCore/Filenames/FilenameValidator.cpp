/*
 * Tests a proposed filename one rule at a time and returns at the first that fails, so the order
 * of the checks decides the message.
 */
#include "FilenameValidator.h"

#include "Platform/FileNameCodec.h"

namespace Pelk::FilenameValidator {

std::optional<QString> validate(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Filename cannot be empty.");
    if (name.contains(u'/'))
        return QStringLiteral("Filename cannot contain '/'.");
    if (name.contains(QChar(u'\0')))
        return QStringLiteral("Filename cannot contain a NUL byte.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Filename '") + name + QStringLiteral("' is reserved.");
    // The limit (NAME_MAX) counts bytes on disk, not characters.
    if (FileNameCodec::encode(name).size() >= 256)
        return QStringLiteral("Filename is too long (max 255 bytes).");
    // At most 255 encoded bytes get here: 128 two-byte characters make 256 and are refused above.
    return std::nullopt;
}

} // namespace Pelk::FilenameValidator
