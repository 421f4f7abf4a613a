#pragma once

#include "Platform/PelkError.h"

#include <QString>

namespace Pelk {

// The failure of an SMB operation. message() is the sentence callers show unchanged. No case
// ever carries the password: the mount URL holds none, and tool output never echoes it.
class SMBError : public PelkError
{
public:
    enum class Kind {
        toolMissing,
        mountFailed,
        unmountFailed,
        shareNotFound,
        permissionDenied,
        noSuchFile,
        commandFailed,
        notMounted,
        authenticationFailed,
        timeout,
        // Refused before anything was touched: a path with "." or ".." segments or a NUL, which
        // could reach outside the share, or the share's own root as an item to remove.
        invalidPath,
    };

    static SMBError toolMissing(const QString &path);
    static SMBError mountFailed(const QString &text);
    static SMBError unmountFailed(const QString &text);
    static SMBError shareNotFound(const QString &text);
    static SMBError permissionDenied(const QString &text);
    static SMBError noSuchFile(const QString &text);
    static SMBError commandFailed(const QString &command, qint32 exitCode, const QString &stderrText);
    static SMBError notMounted();
    static SMBError authenticationFailed();
    static SMBError timeout();
    static SMBError invalidPath(const QString &path);

    Kind kind() const { return m_kind; }
    // The payload of every case that has one; the command of commandFailed.
    const QString &text() const { return m_text; }
    const QString &command() const { return m_text; }
    qint32 exitCode() const { return m_exitCode; }
    const QString &stderrText() const { return m_stderr; }

    QString message() const override;

    friend bool operator==(const SMBError &a, const SMBError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_exitCode == b.m_exitCode && a.m_stderr == b.m_stderr;
    }
    friend bool operator!=(const SMBError &a, const SMBError &b) { return !(a == b); }

private:
    explicit SMBError(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
    qint32 m_exitCode = 0;
    QString m_stderr;
};

} // namespace Pelk
