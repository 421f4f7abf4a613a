#pragma once

#include "Platform/PelkError.h"

#include <QString>

namespace Pelk {

// The failure of an FTP operation. message() is the sentence callers show unchanged; no
// password is ever part of it.
class FTPError : public PelkError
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
        timeout,
        // Refused before any tool ran: a host that would change what the URL names, or a path
        // that would end a command on the control connection and start another.
        invalidHost,
        invalidPath,
    };

    static FTPError toolMissing(const QString &path);
    static FTPError permissionDenied(const QString &text);
    static FTPError noSuchFile(const QString &text);
    static FTPError transferFailed(const QString &text);
    static FTPError parseFailure(const QString &text);
    static FTPError commandFailed(const QString &command, qint32 exitCode, const QString &stderrText);
    static FTPError connectionRefused();
    static FTPError authenticationFailed();
    static FTPError timeout();
    static FTPError invalidHost(const QString &host);
    static FTPError invalidPath(const QString &path);

    Kind kind() const { return m_kind; }
    // The payload of the cases with one text; the command of commandFailed.
    const QString &text() const { return m_text; }
    const QString &command() const { return m_text; }
    qint32 exitCode() const { return m_exitCode; }
    const QString &stderrText() const { return m_stderr; }

    QString message() const override;

    friend bool operator==(const FTPError &a, const FTPError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_exitCode == b.m_exitCode && a.m_stderr == b.m_stderr;
    }
    friend bool operator!=(const FTPError &a, const FTPError &b) { return !(a == b); }

private:
    explicit FTPError(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
    qint32 m_exitCode = 0;
    QString m_stderr;
};

// Maps a failed curl run to its FTPError: curl's exit code first, then its message.
namespace FTPErrorClassifier {
FTPError classify(const QString &command, qint32 exitCode, const QString &stderrText);
// The first non-empty line; a text without one is returned unchanged.
QString firstLine(const QString &text);
} // namespace FTPErrorClassifier

} // namespace Pelk
