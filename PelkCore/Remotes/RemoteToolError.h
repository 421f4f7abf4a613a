#pragma once

#include "Platform/PelkError.h"

#include <QString>

namespace Pelk {

// What the errors of the tool-driven remotes (SFTP, SMB, FTP) share: a kind, one text (a path,
// a tool's line, or the command of a failed run) and, for a failed run, its exit status and
// error output. Each protocol's error names its kinds and its sentences.
template<typename KindType>
class RemoteToolError : public PelkError
{
public:
    using Kind = KindType;

    Kind kind() const { return m_kind; }
    // The payload of every kind that has one; the command of a failed run.
    const QString &text() const { return m_text; }
    const QString &command() const { return m_text; }
    qint32 exitCode() const { return m_exitCode; }
    const QString &stderrText() const { return m_stderr; }

    friend bool operator==(const RemoteToolError &a, const RemoteToolError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_exitCode == b.m_exitCode && a.m_stderr == b.m_stderr;
    }
    friend bool operator!=(const RemoteToolError &a, const RemoteToolError &b) { return !(a == b); }

protected:
    explicit RemoteToolError(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}
    RemoteToolError(Kind kind, QString command, qint32 exitCode, QString stderrText)
        : m_kind(kind), m_text(std::move(command)), m_exitCode(exitCode), m_stderr(std::move(stderrText))
    {
    }

    // "Command failed (N): COMMAND" and the tool's error output on the next line.
    QString commandFailedSentence() const
    {
        return QStringLiteral("Command failed (") + QString::number(m_exitCode) + QStringLiteral("): ") + m_text
            + QLatin1Char('\n') + m_stderr;
    }

private:
    Kind m_kind;
    QString m_text;
    qint32 m_exitCode = 0;
    QString m_stderr;
};

namespace RemoteToolText {
// A name shown in a sentence: line breaks and NULs as \n, \r and \0, any other control
// character as \xNN, so the sentence stays on its line.
QString visible(const QString &text);
// The first non-empty line of the text (lines end at a line feed, a carriage return or both);
// the whole text when it has none.
QString firstLine(const QString &text);
} // namespace RemoteToolText

} // namespace Pelk
