/*
 * Builds tag errors through two factories that fix the kind, operation and code compared by
 * equality and pick the message text, then pass them to the private constructor.
 */
#include "TagServiceError.h"

#include "Platform/FileSystemError.h"

namespace Pelk {

TagServiceError::TagServiceError(Kind kind, QString operation, int code, QString message)
    : PelkError(std::move(message)), m_kind(kind), m_operation(std::move(operation)), m_code(code)
{
}

TagServiceError TagServiceError::xattrSyscall(QString operation, int code, const QString &path)
{
    // Any name other than "getxattr" counts as a write, so "setxattr" and "removexattr" both take
    // the SetAttributes wording.
    const auto fsOperation = operation == QLatin1String("getxattr") ? FileSystemError::Operation::Read
                                                                    : FileSystemError::Operation::SetAttributes;
    QString message = FileSystemError(code, path, fsOperation).message();
    return TagServiceError(Kind::XattrSyscall, std::move(operation), code, std::move(message));
}

// The path is ignored, and with an empty operation and code 0 any two of these errors compare
// equal.
TagServiceError TagServiceError::malformedXattr(const QString &)
{
    // The platform's sentence for data that is not a readable property list.
    return TagServiceError(Kind::MalformedXattr, {}, 0,
                           QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
}

} // namespace Pelk
