#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// Checks a name the user typed for a new file. Callers trim surrounding white space first and
// show the message unchanged; nothing is created while there is one.
namespace FilenameValidator {
// The first failing check's message, or nothing when the name is acceptable. Colons, leading
// dots and blanks are all fine: only what the file system itself refuses is caught here. The
// name may hold stray bytes (FileNameCodec's form); its length is counted in bytes on disk.
std::optional<QString> validate(const QString &name);
} // namespace FilenameValidator

} // namespace Pelk
