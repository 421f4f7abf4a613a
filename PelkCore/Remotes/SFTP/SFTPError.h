#pragma once

#include "Platform/PelkError.h"

#include <QString>

namespace Pelk {

// The failure of an SFTP operation. message() is the sentence callers show unchanged.
class SFTPError : public PelkError
{
public:
    enum class Kind {
        toolMissing,
        permissionDenied,
        noSuchFile,
        transferFailed,
        parseFailure,
        commandFailed,
        connectionRefused,
        authenticationFailed,
        hostKeyMismatch,
        timeout,
        // Refused before any tool ran: a path that would break the batch file it goes into, or
        // a host or user name that ssh would read as an option.
        invalidPath,
        invalidHost,
    };

    static SFTPError toolMissing(const QString &path);
    static SFTPError permissionDenied(const QString &text);
    static SFTPError noSuchFile(const QString &text);
    static SFTPError transferFailed(const QString &text);
    static SFTPError parseFailure(const QString &text);
    static SFTPError commandFailed(const QString &command, qint32 exitCode, const QString &stderrText);
    static SFTPError connectionRefused();
    static SFTPError authenticationFailed();
    static SFTPError hostKeyMismatch();
    static SFTPError timeout();
    static SFTPError invalidPath(const QString &path);
    static SFTPError invalidHost(const QString &text);

    Kind kind() const { return m_kind; }
    // The payload of toolMissing, permissionDenied, noSuchFile, transferFailed, parseFailure,
    // invalidPath and invalidHost; the command of commandFailed.
    const QString &text() const { return m_text; }
    const QString &command() const { return m_text; }
    qint32 exitCode() const { return m_exitCode; }
    const QString &stderrText() const { return m_stderr; }

    QString message() const override;

    friend bool operator==(const SFTPError &a, const SFTPError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_exitCode == b.m_exitCode && a.m_stderr == b.m_stderr;
    }
    friend bool operator!=(const SFTPError &a, const SFTPError &b) { return !(a == b); }

private:
    explicit SFTPError(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
    qint32 m_exitCode = 0;
    QString m_stderr;
};

} // namespace Pelk
