#include "DesktopApplications.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QMimeDatabase>

namespace Pelk::DesktopApplications {

namespace {

QStringList envFolders(const char *name, const QString &fallback)
{
    QStringList folders;
    const QStringList listed = qEnvironmentVariable(name, fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &folder : listed) {
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    }
    return folders;
}

QString home(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : Paths::homeDir() + fallback;
}

} // namespace

QStringList configFolders()
{
    return QStringList{home("XDG_CONFIG_HOME", QStringLiteral("/.config"))} + envFolders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}

QStringList applicationFolders()
{
    QStringList folders{home("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications")};
    for (const QString &folder : envFolders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        folders << folder + QStringLiteral("/applications");
    return folders;
}

QString mimeTypeOf(const QUrl &url)
{
    const QString path = FileNameCodec::localPath(url);
    // The database reads content by a name it makes itself, which for a name that is not
    // UTF-8 would be another file's (or none): such a name is known by its extension alone.
    if (FileNameCodec::hasEscapedBytes(path))
        return QMimeDatabase().mimeTypeForFile(FileNameCodec::display(path), QMimeDatabase::MatchExtension).name();
    return QMimeDatabase().mimeTypeForFile(path).name();
}

QStringList splitExec(const QString &exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

namespace {
// One word with its field codes expanded; false when the word is to be dropped whole.
bool expandWord(const QString &word, const QString &filePath, QString &out, bool &usedFile)
{
    static const QString fileCodes = QStringLiteral("fFuU");
    if (word.size() == 2 && word.at(0) == QLatin1Char('%') && fileCodes.contains(word.at(1))) {
        if (filePath.isEmpty())
            return false; // no file: the field stands for no argument at all
        out = filePath;
        usedFile = true;
        return true;
    }
    out.clear();
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word.at(i) != QLatin1Char('%') || i + 1 >= word.size()) {
            out += word.at(i);
            continue;
        }
        const QChar code = word.at(++i);
        if (code == QLatin1Char('%')) {
            out += code;
        } else if (fileCodes.contains(code)) {
            out += filePath;
            usedFile = true;
        }
        // Any other code (%i %c %k and the deprecated ones) stands for nothing here.
    }
    return !out.isEmpty() || word.isEmpty();
}
} // namespace

QStringList commandFor(const DesktopApplication &application, const QString &filePath)
{
    const QStringList words = splitExec(application.exec);
    if (words.isEmpty())
        return {};
    const QString program = ProcessRunner::findExecutable(words.first());
    if (program.isEmpty())
        return {};
    QStringList argv{program};
    bool usedFile = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        QString expanded;
        if (expandWord(words.at(i), filePath, expanded, usedFile))
            argv << expanded;
    }
    if (!usedFile && !filePath.isEmpty())
        argv << filePath;
    return argv;
}

QStringList launchCommand(const DesktopApplication &application)
{
    return commandFor(application, QString());
}

void launch(const QStringList &argv, const QString &workingDirectory)
{
    if (argv.isEmpty() || !QDir::isAbsolutePath(argv.first()))
        return;
    // setsid --fork starts the program in a session of its own and returns at once, so the
    // call neither waits for the application nor ends it at its time limit.
    const QString setsid = ProcessRunner::findExecutable(QStringLiteral("setsid"));
    if (setsid.isEmpty())
        return;
    ProcessRequest request;
    request.program = setsid;
    request.arguments = QStringList{QStringLiteral("--fork")} + argv;
    request.workingDirectory = workingDirectory;
    request.timeoutMs = 10000;
    request.leavesDescendants = true;
    ProcessRunner::run(request);
}

} // namespace Pelk::DesktopApplications
