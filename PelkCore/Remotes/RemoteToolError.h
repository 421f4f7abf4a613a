#pragma once

#include "RemoteText.h"
#include "ServerWords.h"

#include "Platform/PelkError.h"

#include <QString>

#include <optional>

namespace Pelk {

// What the errors of the tool-driven remotes (SFTP, FTP, SMB) share: a kind, one text (a path,
// a sentence of Pelk's own, or the command of a failed run), what the server said (ServerWords,
// its secrets masked) and, for a failed run, its exit status and error output; the makers of
// the kinds they have in common; and the sentences they word alike. Each protocol's error
// (Derived) names its kinds (KindType, an enumeration that has at least toolMissing,
// permissionDenied, noSuchFile, commandFailed, authenticationFailed, timeout, invalidPath and
// invalidHost) and its other sentences. A maker of a kind that a protocol lacks is simply never
// called for it.
//
// message() is always a sentence: a command line, a tool's name or a tool's own words never go
// into it (the drivers log them, masked, where they classify a failed run). A permissionDenied
// or noSuchFile made of a failed run names no path; one a driver makes names its path.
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
    // The host's name did not resolve.
    static Derived hostNotFound() { return make(Kind::hostNotFound); }
    // The connection ended while the operation went on (closed, reset).
    static Derived connectionLost() { return make(Kind::connectionLost); }
    static Derived authenticationFailed() { return make(Kind::authenticationFailed); }
    static Derived timeout() { return make(Kind::timeout); }
    // A tool's output past the runner's cap (see RemoteToolRunner); the tool is not named.
    static Derived outputTooLarge(const QString &tool, qint64 cap)
    {
        Q_UNUSED(tool);
        return parseFailure(QStringLiteral("it was longer than %1 MiB").arg(cap >> 20));
    }
    // Refused before any tool ran: a path the tool would read as more than one path.
    static Derived invalidPath(const QString &path) { return make(Kind::invalidPath, path); }
    // Refused before any tool ran: an account value (host, user) that could change what the
    // tool does; the text is the sentence of RemoteAccount that says why.
    static Derived invalidHost(const QString &sentence) { return make(Kind::invalidHost, sentence); }
    // A run that failed for a reason no other kind names. The command and the error output
    // (masked) are kept for the log and for tests; message() shows neither.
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
    // What the server said of its refusal, masked; empty when it said nothing.
    const QString &said() const { return m_said; }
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
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_said == b.m_said && a.m_exitCode == b.m_exitCode
            && a.m_stderr == b.m_stderr;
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
    // A kind that carries a number of its own (an error number) beside its text.
    static Derived makeCoded(Kind kind, QString text, qint32 code)
    {
        Derived error = make(kind, std::move(text));
        error.m_exitCode = code;
        return error;
    }
    // A refusal of the server's, with its own words (already masked) kept apart from the text
    // until message() quotes them.
    static Derived make(Kind kind, QString text, const ServerWords &said)
    {
        Derived error = make(kind, std::move(text));
        error.m_said = said.text();
        return error;
    }

    // The sentences every protocol words alike; none for a kind of its own.
    std::optional<QString> sharedSentence() const
    {
        switch (m_kind) {
        case Kind::permissionDenied:
            if (m_text.isEmpty())
                return QStringLiteral("The server refused access.");
            return QStringLiteral("Permission denied: ") + m_text;
        case Kind::noSuchFile:
            if (m_text.isEmpty())
                return QStringLiteral("The server has no such file or folder.");
            return QStringLiteral("No such file or directory: ") + m_text;
        case Kind::invalidHost:
            return m_text;
        default:
            return std::nullopt;
        }
    }

    // " It said: “…”" with the server's words, or nothing when it said none.
    QString saidSentence() const
    {
        const QString words = m_said.simplified();
        if (words.isEmpty())
            return {};
        return QStringLiteral(" It said: “%1”").arg(RemoteText::visible(words.left(300)));
    }

private:
    Kind m_kind{};
    QString m_text;
    QString m_said;
    qint32 m_exitCode = 0;
    QString m_stderr;
};

} // namespace Pelk
