#pragma once

#include "PelkError.h"

#include <QString>

namespace Pelk {

// A failure of the operating system's file services: which operation, on which path, and the
// errno it gave. message() is the platform sentence shown to the user, in the form the rest
// of the application shows unchanged (for example "The file “notes.txt” couldn’t be opened
// because there is no such file.").
class FileSystemError : public PelkError
{
public:
    enum class Operation { Read, Write, Create, Open, List, Stat, Move, Copy, Remove, Link, SetAttributes };

    FileSystemError(int code, QString path, Operation operation);

    // Builds the error from the current errno.
    static FileSystemError fromErrno(const QString &path, Operation operation);

    int code() const { return m_code; }
    const QString &path() const { return m_path; }
    Operation operation() const { return m_operation; }

    QString message() const override;

private:
    int m_code;
    QString m_path;
    Operation m_operation;
};

// A local file service was handed a URL that is not a file: URL (a remote tab's pelk-* URL,
// for instance). Nothing is done with it.
class NotLocalFileError : public PelkError
{
public:
    explicit NotLocalFileError(QString urlText);
    const QString &urlText() const { return m_urlText; }

private:
    QString m_urlText;
};

} // namespace Pelk
