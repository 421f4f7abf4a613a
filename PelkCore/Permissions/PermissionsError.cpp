/*
 * Words a permission failure by passing its errno, local path and operation to FileSystemError.
 */
#include "PermissionsError.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"

namespace Pelk {

QString PermissionsError::message() const
{
    // Any kind other than the two named here is worded as Stat.
    const auto operation = m_kind == Kind::ChmodFailed ? FileSystemError::Operation::SetAttributes
                           : m_kind == Kind::ListFailed ? FileSystemError::Operation::List
                                                        : FileSystemError::Operation::Stat;
    return FileSystemError(m_code, FileNameCodec::localPath(m_url), operation).message();
}

} // namespace Pelk
