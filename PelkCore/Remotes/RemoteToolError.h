#pragma once

#include "RemoteText.h"

#include "Platform/PelkError.h"

#include <QString>

#include <optional>

namespace Pelk {

// What the errors of the tool-driven remotes (SFTP, FTP, SMB) share: a kind, one text (a path,
// a tool's line, a sentence, or the command of a failed run) and, for a failed run, its exit
// status and error output; the makers of the kinds they have in common; and the sentences
// they word alike. Each protocol's error (Derived) names its kinds (KindType, an enumeration
// that has at least toolMissing, permissionDenied, noSuchFile, commandFailed,
// authenticationFailed, timeout, invalidPath and invalidHost) and its other sentences. A maker
// of a kind that a protocol lacks is simply never called for it.
template<typename Derived, typename KindType>
class RemoteToolError : public PelkError
{
public:
    using Kind = KindType;

    static Derived toolMissing(const QString &path) { return make(Kind::toolMissing, path); }
    static Derived permissionDenied(const QString &text) { return make(Kind::permissionDenied, text); }
    static Derived noSuchFile(const QString &text) { return make(Kind::noSuchFile, text); }
    static Derived transferFailed(const QString &text) { return make(Kind::transferFailed, text); }
    static Derived parseFailure(const QString &text) { return make(Kind::parseFailure, text); }
    static Derived connectionRefused() { return make(Kind::connectionRefused); }
    static Derived authenticationFailed() { return make(Kind::authenticationFailed); }
    static Derived timeout() { return make(Kind::timeout); }
    // A tool's output past the runner's cap (see RemoteToolRunner).
    static Derived outputTooLarge(const QString &tool, qint64 cap)
    {
        return parseFailure(QStringLiteral("the output of %1 passed %2 MiB.").arg(tool).arg(cap >> 20));
    }
    // Refused before any tool ran: a path the tool would read as more than one path.
    static Derived invalidPath(const QString &path) { return make(Kind::invalidPath, path); }
    // Refused before any tool ran: an account value (host, user) that could change what the
    // tool does; the text is the sentence of RemoteAccount that says why.
    static Derived invalidHost(const QString &sentence) { return make(Kind::invalidHost, sentence); }
    static Derived commandFailed(const QString &command, qint32 exitCode, const QString &stderrText)
    {
        Derived error = make(Kind::commandFailed, command);
        error.m_exitCode = exitCode;
        error.m_stderr = stderrText;
        return error;
    }

    Kind kind() const { return m_kind; }
    // The payload of every kind that has one; the command of a failed run.
    const QString &text() const { return m_text; }
    const QString &command() const { return m_text; }
    qint32 exitCode() const { return m_exitCode; }
    const QString &stderrText() const { return m_stderr; }

    // Whether a failed removal of a file may have met a directory, which is then removed as one.
    bool mayBeDirectory() const
    {
        if constexpr (requires { KindType::transferFailed; }) {
            if (m_kind == KindType::transferFailed)
                return true;
        }
        return m_kind == Kind::permissionDenied || m_kind == Kind::noSuchFile || m_kind == Kind::commandFailed;
    }

    friend bool operator==(const RemoteToolError &a, const RemoteToolError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_exitCode == b.m_exitCode && a.m_stderr == b.m_stderr;
    }
    friend bool operator!=(const RemoteToolError &a, const RemoteToolError &b) { return !(a == b); }

protected:
    RemoteToolError() = default;

    static Derived make(Kind kind, QString text = {})
    {
        Derived error;
        error.m_kind = kind;
        error.m_text = std::move(text);
        return error;
    }

    // The sentences every protocol words alike; none for a kind of its own.
    std::optional<QString> sharedSentence() const
    {
        switch (m_kind) {
        case Kind::permissionDenied:
            return QStringLiteral("Permission denied: ") + m_text;
        case Kind::noSuchFile:
            return QStringLiteral("No such file or directory: ") + m_text;
        case Kind::commandFailed:
            return QStringLiteral("Command failed (") + QString::number(m_exitCode) + QStringLiteral("): ") + m_text
                + QLatin1Char('\n') + m_stderr;
        case Kind::invalidHost:
            return m_text;
        default:
            return std::nullopt;
        }
    }

private:
    Kind m_kind{};
    QString m_text;
    qint32 m_exitCode = 0;
    QString m_stderr;
};

} // namespace Pelk
