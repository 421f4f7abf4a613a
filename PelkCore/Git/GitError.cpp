/*
 * Builds the failures of git operations and words them for the user. Each factory sets the kind
 * and the fields that belong to it, and leaves the rest empty or zero. message() then picks its
 * sentence by the kind and reads those fields, so a factory and its case in the switch have to
 * change together. m_text is shared: it holds git's output text, an object id or a filter driver,
 * depending on the kind. aboutPath() adds a file name afterwards, for a caller that knows the path
 * when the code that met the failure did not.
 */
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

GitError GitError::timedOut(const QString &command, qint64 limitMs)
{
    GitError error(Kind::timedOut);
    error.m_command = command;
    error.m_exitCode = -1;
    error.m_limitMs = limitMs;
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

GitError GitError::objectNotInClone(const QString &command, qint32 exitCode, const QString &stderrText, const QString &objectId)
{
    GitError error(Kind::objectNotInClone);
    error.m_command = command;
    error.m_exitCode = exitCode;
    error.m_stderr = stderrText;
    // The object id goes in m_text, not in a field of its own; message() shows its first eight
    // characters, and only when no path is set.
    error.m_text = objectId;
    return error;
}

GitError GitError::whitespaceRefused(const QString &command, qint32 exitCode, const QString &stderrText)
{
    GitError error(Kind::whitespaceRefused);
    error.m_command = command;
    error.m_exitCode = exitCode;
    error.m_stderr = stderrText;
    return error;
}

GitError GitError::indexChanged(const QString &path)
{
    GitError error(Kind::indexChanged);
    error.m_path = path;
    return error;
}

GitError GitError::filteredFile(const QString &path, const QString &driver)
{
    GitError error(Kind::filteredFile);
    error.m_path = path;
    error.m_text = driver;
    return error;
}

GitError GitError::aboutPath(const QString &path) const
{
    // The change is made on a copy, so the kind, command and error output carry over and this
    // object stays as it was. A path already set is replaced. For a kind whose sentence names no
    // path, the path still counts in operator==.
    GitError error = *this;
    error.m_path = path;
    return error;
}

QString GitError::message() const
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a kind added without a sentence.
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
    case Kind::objectNotInClone: {
        QString subject;
        // A path tells the user more than an id, so it wins when both are known; with neither, the
        // sentence stays general.
        if (!m_path.isEmpty())
            subject = QStringLiteral("A version of “") + m_path + QStringLiteral("”");
        else if (!m_text.isEmpty())
            subject = QStringLiteral("Object ") + m_text.left(8);
        else
            subject = QStringLiteral("An object git needs here");
        return subject + QStringLiteral(" is not in this clone, and Pelk fetches nothing just to show it.");
    }
    case Kind::indexChanged:
        return QStringLiteral("Nothing was committed: “") + m_path
            + QStringLiteral("” was staged since the list was read. The list now shows the index as it is.");
    case Kind::filteredFile:
        return QStringLiteral("Nothing was changed: git reads “") + m_path + QStringLiteral("” through the filter “") + m_text
            + QStringLiteral("”, and this diff shows the file as it lies in the working tree. Stage or discard the whole file.");
    case Kind::timedOut: {
        // Only the text before the first blank is shown: "rev-parse --short HEAD" gives
        // "rev-parse".
        const QString word = m_command.section(QLatin1Char(' '), 0, 0);
        // Whole seconds are written without a fraction: 30000 ms gives "30", while 1500 ms gives
        // "1.5". The singular word below is chosen by the finished text, so only exactly 1000 ms
        // reads "1 second".
        const QString seconds = m_limitMs % 1000 == 0 ? QString::number(m_limitMs / 1000) : QString::number(m_limitMs / 1000.0, 'f', 1);
        const QString limit = seconds + (seconds == QLatin1String("1") ? QStringLiteral(" second") : QStringLiteral(" seconds"));
        const QString over = m_path.isEmpty() ? QString() : QStringLiteral(" over “") + m_path + QStringLiteral("”");
        return QStringLiteral("git ") + word + QStringLiteral(" took longer than ") + limit + over + QStringLiteral(" and was stopped.");
    }
    case Kind::whitespaceRefused:
        return QStringLiteral("Nothing was changed: the change has whitespace errors, and apply.whitespace is set to refuse them.");
    }
    // Reached only if m_kind holds a value outside the enumerators.
    return {};
}

} // namespace Pelk
