#pragma once

#include "Platform/PelkError.h"

#include <QString>

namespace Pelk {

// xattrSyscall: "getxattr", "setxattr" or "removexattr" failed with errno (the item is
// missing, the volume keeps no user attributes, ...). malformedXattr: the stored value is not
// a binary property list holding an array of strings. The message is the platform's sentence
// for the failure.
class TagServiceError : public PelkError
{
public:
    enum class Kind { XattrSyscall, MalformedXattr };

    static TagServiceError xattrSyscall(QString operation, int code, const QString &path = {});
    static TagServiceError malformedXattr(const QString &path = {});

    Kind kind() const { return m_kind; }
    const QString &operation() const { return m_operation; }
    int code() const { return m_code; }

    // The path only helps the message; it takes no part in equality.
    friend bool operator==(const TagServiceError &a, const TagServiceError &b)
    {
        return a.m_kind == b.m_kind && a.m_operation == b.m_operation && a.m_code == b.m_code;
    }

private:
    TagServiceError(Kind kind, QString operation, int code, QString message);

    Kind m_kind;
    QString m_operation;
    int m_code = 0;
};

} // namespace Pelk
