#include "GitError.h"

#include "Platform/FileNameCodec.h"

namespace Pelk {

GitError GitError::commandFailed(const QString &command, qint32 exitCode, const QString &stderrText)
{
    GitError error(Kind::commandFailed);
    error.m_command = command;
    error.m_exitCode = exitCode;
    error.m_stderr = stderrText;
    return error;
}

GitError GitError::gitNotInstalled()
{
    return GitError(Kind::gitNotInstalled);
}

GitError GitError::notARepository(const QUrl &folder)
{
    GitError error(Kind::notARepository);
    error.m_folder = folder;
    return error;
}

GitError GitError::parseFailure(const QString &text)
{
    GitError error(Kind::parseFailure);
    error.m_text = text;
    return error;
}

GitError GitError::stashListChanged()
{
    return GitError(Kind::stashListChanged);
}

QString GitError::message() const
{
    switch (m_kind) {
    case Kind::commandFailed:
        return QStringLiteral("git ") + m_command + QStringLiteral(" failed (exit ") + QString::number(m_exitCode)
            + QStringLiteral("): ") + m_stderr;
    case Kind::gitNotInstalled:
        return QStringLiteral("git is not installed on this system");
    case Kind::notARepository: {
        const QString path = m_folder.isLocalFile() ? FileNameCodec::display(FileNameCodec::localPath(m_folder)) : m_folder.path();
        return QStringLiteral("Not a git repository: ") + path;
    }
    case Kind::parseFailure:
        return QStringLiteral("Failed to parse git output: ") + m_text;
    case Kind::stashListChanged:
        return QStringLiteral("The stash list changed. Press Refresh.");
    }
    return {};
}

} // namespace Pelk
