/*
 * Finds installed applications through the XDG folders, matches them to MIME types and starts
 * them. Folder and mimeapps.list paths come from the environment in order of precedence, and a
 * shared group reader parses both desktop entries and association files. Lookups by id, by type or
 * for the whole list build on that, reading the files anew on each call. To open a file,
 * commandFor() turns an entry's Exec line into an argument list, which launch() then runs
 * detached; no shell takes part.
 */
#include "DesktopApplications.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>

namespace Pelk::DesktopApplications {

namespace {

// Entries that are not absolute are dropped and the rest tidied: "/usr/share:share:/opt/" gives
// "/usr/share" and "/opt".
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

// An unset, empty or relative value falls back to the home folder plus fallback, which must
// therefore begin with a slash.
QString home(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : Paths::homeDir() + fallback;
}

// The keys of one group of an ini-style file (desktop entries, mimeapps.list).
QHash<QString, QString> readGroup(const QString &path, const QString &group)
{
    QHash<QString, QString> values;
    QFile file(path);
    // A file that cannot be opened gives no keys, so callers can name files that may not exist.
    if (!file.open(QIODevice::ReadOnly))
        return values;
    bool inGroup = false;
    // At most 1 MiB is read, which bounds the work on an oversized file.
    const QList<QByteArray> lines = file.read(1 << 20).split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The whole header must match, so a following "[Desktop Action new]" ends the "Desktop
            // Entry" group and its Exec is not taken for the main one.
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first of repeated keys wins. A translated "Name[de]" is a key of its own and never
        // replaces "Name".
        if (!values.contains(key))
            values.insert(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

// Gives nothing for an entry that is not an application, is hidden or has no Exec. NoDisplay is
// only recorded, because such an entry can still open files.
std::optional<DesktopApplication> parseEntry(const QString &path, const QString &id)
{
    const QHash<QString, QString> entry = readGroup(path, QStringLiteral("Desktop Entry"));
    const auto isTrue = [&](const char *key) { return entry.value(QLatin1String(key)) == QLatin1String("true"); };
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") || isTrue("Hidden")
        || entry.value(QStringLiteral("Exec")).isEmpty()) {
        return std::nullopt;
    }
    DesktopApplication application;
    application.id = id;
    // Without a Name the id serves, less its last suffix: "org.example.Edit.desktop" shows as
    // "org.example.Edit".
    application.name = entry.value(QStringLiteral("Name"), QFileInfo(id).completeBaseName());
    application.exec = entry.value(QStringLiteral("Exec"));
    application.terminal = isTrue("Terminal");
    application.noDisplay = isTrue("NoDisplay");
    application.mimeTypes = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return application;
}

// Every installed entry, by id, in the order of precedence (a user's entry hides the
// system's of the same id).
QList<DesktopApplication> installed()
{
    QList<DesktopApplication> applications;
    QSet<QString> seen;
    for (const QString &folder : applicationFolders()) {
        QDir dir(folder);
        const QStringList names = dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            if (seen.contains(name))
                continue;
            // The id is marked before parsing, so a user's entry with Hidden=true also hides the
            // system's entry of that id instead of letting it through.
            seen.insert(name);
            if (std::optional<DesktopApplication> application = parseEntry(dir.filePath(name), name))
                applications << *application;
        }
    }
    return applications;
}

// The order is the precedence: the user's configuration, the system's configuration, then the
// application folders.
QStringList mimeappsFiles()
{
    QStringList files{home("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/mimeapps.list")};
    for (const QString &folder : envFolders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        files << folder + QStringLiteral("/mimeapps.list");
    for (const QString &folder : applicationFolders())
        files << folder + QStringLiteral("/mimeapps.list");
    return files;
}

// Joins the ids from all the files, the highest precedence first. Ids may repeat or name
// applications that are not installed, so callers must check both.
QStringList associations(const QString &group, const QString &mimeType)
{
    QStringList ids;
    for (const QString &file : mimeappsFiles())
        ids << readGroup(file, group).value(mimeType).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return ids;
}

} // namespace

QStringList applicationFolders()
{
    QStringList folders{home("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications")};
    for (const QString &folder : envFolders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        folders << folder + QStringLiteral("/applications");
    return folders;
}

std::optional<DesktopApplication> byId(const QString &id)
{
    // An id is a bare file name; a slash would let it point outside the application folders.
    if (id.contains(QLatin1Char('/')) || !id.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    // The first folder that has the file decides, even when the entry turns out hidden or
    // incomplete. That matches how installed() treats ids that occur twice.
    for (const QString &folder : applicationFolders()) {
        const QString path = folder + QLatin1Char('/') + id;
        if (QFileInfo::exists(path))
            return parseEntry(path, id);
    }
    return std::nullopt;
}

// Only this list leaves out NoDisplay entries; allFor() and byId() still give them. Equal names
// keep the folders' precedence, as the sort is stable.
QList<DesktopApplication> all()
{
    QList<DesktopApplication> shown;
    for (const DesktopApplication &application : installed()) {
        if (!application.noDisplay)
            shown << application;
    }
    std::stable_sort(shown.begin(), shown.end(), [](const DesktopApplication &a, const DesktopApplication &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return shown;
}

QString mimeTypeOf(const QUrl &url)
{
    // Qt's default matching may look into the file's content as well as its name, so this can
    // touch the disk.
    return QMimeDatabase().mimeTypeForFile(FileNameCodec::localPath(url)).name();
}

// Takes the first listed default that is installed, passing over ids left by removed applications.
// With none, the first handler from allFor() stands in.
std::optional<DesktopApplication> defaultFor(const QString &mimeType)
{
    for (const QString &id : associations(QStringLiteral("Default Applications"), mimeType)) {
        if (std::optional<DesktopApplication> application = byId(id))
            return application;
    }
    const QList<DesktopApplication> handlers = allFor(mimeType);
    if (handlers.isEmpty())
        return std::nullopt;
    return handlers.first();
}

QList<DesktopApplication> allFor(const QString &mimeType)
{
    // The type itself comes first and its ancestors after it, so that a text editor for text/plain
    // is also offered for a more special text type.
    QStringList types{mimeType};
    types << QMimeDatabase().mimeTypeForName(mimeType).allAncestors();
    const QSet<QString> removed(associations(QStringLiteral("Removed Associations"), mimeType).begin(),
                                associations(QStringLiteral("Removed Associations"), mimeType).end());
    QList<DesktopApplication> handlers;
    QSet<QString> taken = removed;
    // Associations added by hand come before those the entries declare, and each id is noted in
    // taken so that it is not listed again below.
    for (const QString &id : associations(QStringLiteral("Added Associations"), mimeType)) {
        if (taken.contains(id))
            continue;
        if (std::optional<DesktopApplication> application = byId(id)) {
            handlers << *application;
            taken.insert(id);
        }
    }
    const QList<DesktopApplication> everything = installed();
    // Types form the outer loop so that an exact match outranks a general one: an application
    // naming the type itself comes before one that names only an ancestor, whichever was
    // installed() first.
    for (const QString &type : std::as_const(types)) {
        for (const DesktopApplication &application : everything) {
            if (!taken.contains(application.id) && application.mimeTypes.contains(type)) {
                handlers << application;
                taken.insert(application.id);
            }
        }
    }
    return handlers;
}

// Splits at white space outside double quotes. The text "my app" --title="a b" %f gives three
// words: my app, --title=a b and %f. Field codes are left for expandWord().
QStringList splitExec(const QString &exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // A backslash is special only within quotes, where it takes the next character as it
            // is; elsewhere it is an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // An opening quote alone starts a word, so a pair of quotes with nothing between gives
            // an empty argument instead of vanishing.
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
    // The last word has no space after it to end it; one whose quote was never closed is kept as
    // well.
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
        // The path becomes one whole argument, so spaces in it need no quoting.
        out = filePath;
        usedFile = true;
        return true;
    }
    out.clear();
    for (qsizetype i = 0; i < word.size(); ++i) {
        // A lone percent sign at the end of the word is copied as it stands.
        if (word.at(i) != QLatin1Char('%') || i + 1 >= word.size()) {
            out += word.at(i);
            continue;
        }
        // Codes inside a longer word are replaced in place: "--file=%f" with "/tmp/a" gives
        // "--file=/tmp/a", and "100%%" gives "100%".
        const QChar code = word.at(++i);
        if (code == QLatin1Char('%')) {
            out += code;
        } else if (fileCodes.contains(code)) {
            out += filePath;
            usedFile = true;
        }
        // Any other code (%i %c %k and the deprecated ones) stands for nothing here.
    }
    // A word such as "%i" that expands to nothing is dropped, while one that was empty from the
    // start is a real argument and stays.
    return !out.isEmpty() || word.isEmpty();
}
} // namespace

// An empty list means the Exec line has no words or its program was not found.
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
    // An Exec line without a file code still gets the file, as its last argument.
    if (!usedFile && !filePath.isEmpty())
        argv << filePath;
    return argv;
}

QStringList launchCommand(const DesktopApplication &application)
{
    // With no file, lone file codes disappear and nothing is appended.
    return commandFor(application, QString());
}

void launch(const QStringList &argv, const QString &workingDirectory)
{
    // commandFor() gives an absolute program or an empty list, so its result can be passed on
    // unchecked.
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
