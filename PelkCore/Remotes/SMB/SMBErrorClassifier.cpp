/*
 * Sorts failures into SMBErrors by matching phrases in a tool's output or, for file operations, by
 * the errno value. toolErrorText() picks the part of the output worth matching, and the mount and
 * unmount classifiers test its lowercased form from the specific to the general, the first match
 * deciding. What they do not recognise goes to the log and comes back as an error without text.
 */
#include "SMBErrorClassifier.h"

#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"

#include <QDir>
#include <QRegularExpression>

#include <cerrno>

namespace Pelk {

namespace SMBErrorClassifier {

QString mountsFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An empty variable counts as unset; otherwise the result would be "/gvfs" at the file
    // system's root.
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/gvfs");
    return QDir::homePath() + QStringLiteral("/.cache/gvfs");
}

SMBError classifyMount(const QString &command, qint32 exitCode, const QString &stderrText)
{
    Q_UNUSED(command);
    const QString text = stderrText.toLower();
    // The search is case-sensitive on lowercased text, so a needle with a capital letter would
    // never match.
    const auto has = [&text](const char *needle) { return text.contains(QLatin1String(needle)); };
    // Must stay ahead of the plain "permission denied" test below: with "password" in the same
    // text, the refusal is about the credentials and not about access to the share.
    if (has("authentication error") || has("not authorized") || (has("permission denied") && has("password")))
        return SMBError::authenticationFailed();
    // gio asks again when the server refuses the password or the user, and gives up when its
    // standard input has no further answer.
    if (text.count(QLatin1String("authentication required")) >= 2 || has("anonymous access denied"))
        return SMBError::authenticationFailed();
    // The second phrase is needed because gio's wording for an unknown share holds neither "not
    // found" nor "does not exist".
    if ((has("share") && (has("not found") || has("does not exist")))
        || has("failed to mount windows share: no such file or directory")) {
        qCInfo(lcRemotes).noquote() << "The share was not found:" << RemoteText::firstLine(stderrText);
        return SMBError::shareNotFound(QString());
    }
    if (has("permission denied")) {
        qCInfo(lcRemotes).noquote() << "The share refused access:" << RemoteText::firstLine(stderrText);
        return SMBError::permissionDenied(QString());
    }
    if (has("timed out"))
        return SMBError::timeout();
    // gio's own words are for the log; the error is a sentence.
    qCInfo(lcRemotes).noquote() << "The share was not mounted, status" << exitCode << ":" << RemoteText::firstLine(stderrText);
    return SMBError::mountFailed(QString());
}

SMBError classifyUnmount(const QString &command, qint32 exitCode, const QString &stderrText)
{
    Q_UNUSED(command);
    const QString text = stderrText.toLower();
    if (text.contains(QLatin1String("not currently mounted")) || text.contains(QLatin1String("not mounted")))
        return SMBError::unmountFailed(QStringLiteral("not mounted"));
    // This text is shown to the user after "SMB unmount failed: ", so it names the folder where
    // the open files are to be looked for.
    if (text.contains(QLatin1String("resource busy")) || text.contains(QLatin1String("is busy")))
        return SMBError::unmountFailed(QStringLiteral("share is busy; close any open files in ") + mountsFolder());
    qCInfo(lcRemotes).noquote() << "The share was not unmounted, status" << exitCode << ":" << RemoteText::firstLine(stderrText);
    return SMBError::unmountFailed(QString());
}

SMBError classifyFileError(const FileSystemError &error, const QString &path)
{
    switch (error.code()) {
    case ENOENT:
        return SMBError::noSuchFile(path);
    case EACCES:
    case EPERM:
        return SMBError::permissionDenied(path);
    default:
        // Any other errno, such as ENOSPC, keeps its number and the platform's sentence, which
        // message() shows unchanged.
        return SMBError::fileOperationFailed(error.code(), error.message());
    }
}

bool refusedListing(const QString &stderrText)
{
    // "gio: smb://user@host/share/folder: Invalid argument" (gio runs with LC_ALL=C.UTF-8).
    for (const QString &line : stderrText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Both ends must match on one line, so "Invalid argument" in a helper's warning does not
        // count.
        if (line.startsWith(QLatin1String("gio: ")) && line.endsWith(QLatin1String(": Invalid argument")))
            return true;
    }
    return false;
}

QString toolErrorText(const QString &stdoutText, const QString &stderrText)
{
    static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
    QStringList diagnostics;
    for (const QString &line : stderrText.split(breaks, Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("gio: ")))
            continue;
        QString message = line.mid(5);
        // "gio: smb://host/share/: Failed to ..." names the location first; a URL holds no
        // blank, so its end is the first ": ".
        const qsizetype end = message.indexOf(QLatin1String(": "));
        if (end > 0 && message.left(end).contains(QLatin1String("://")))
            message = message.mid(end + 2);
        diagnostics.append(message);
    }
    if (!diagnostics.isEmpty())
        return diagnostics.join(QLatin1Char('\n'));
    // Trimming serves the test alone; the output is returned with its blanks.
    if (!stdoutText.trimmed().isEmpty())
        return stdoutText;
    return stderrText;
}

} // namespace SMBErrorClassifier

} // namespace Pelk
