#include "MetadataIndex.h"

#include "MetadataMatcher.h"
#include "Platform/OpenFolder.h"

#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"

#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::MetadataIndex {

namespace {

// Pseudo file systems that hold no user items; a walk from "/" passes them over.
bool isPruned(const QString &path)
{
    static const QStringList pruned{QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"),
                                    QStringLiteral("/run")};
    return pruned.contains(path);
}

// Depth first, without following links; hidden folders are not entered unless wanted.
void walkFolder(MetadataMatcher &matcher, int parentFd, const char *name, const QString &path)
{
    OpenFolder folder(parentFd, name);
    if (!folder.isOpen())
        return;
    const int fd = folder.fd();
    const bool includeHidden = matcher.query().includeHidden;
    while (dirent *entry = folder.next()) {
        const char *childName = entry->d_name;
        if (childName[0] == '.' && !includeHidden)
            continue;
        if (!matcher.shouldContinue())
            return;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, childName, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        const QString decoded = QFile::decodeName(childName);
        const QString childPath = path + QLatin1Char('/') + decoded;
        matcher.consider(childPath, decoded, type == DT_DIR);
        if (type == DT_DIR && !isPruned(childPath))
            walkFolder(matcher, fd, childName, childPath);
    }
}

MetadataResult runWalk(const MetadataQuery &query, const CancellationToken &token)
{
    MetadataMatcher matcher(query, token);
    for (const QString &scope : matcher.scopes()) {
        if (!matcher.shouldContinue())
            break;
        walkFolder(matcher, AT_FDCWD, QFile::encodeName(scope).constData(),
                   scope == QLatin1String("/") ? QString() : scope);
    }
    return matcher.take(MetadataBackend::Walk);
}

// The locate pattern that lists everything below a scope. A plain pattern matches as a
// substring; one with a wildcard character matches whole paths, so such a scope is escaped
// and followed by "/*". Either way the matcher keeps only what lies inside the scope.
QString scopePattern(const QString &scope)
{
    static const QString wildcards = QStringLiteral("*?[]\\");
    if (!std::any_of(scope.cbegin(), scope.cend(), [](QChar c) { return wildcards.contains(c); }))
        return scope;
    QString escaped;
    for (QChar c : scope) {
        if (wildcards.contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped + (scope.endsWith(QLatin1Char('/')) ? QStringLiteral("*") : QStringLiteral("/*"));
}

// A run that found nothing exits with 1 and says nothing; anything else that is not a success
// (no database, unreadable database, killed, timed out) means the index could not answer.
bool locateFailed(const ProcessResult &result)
{
    if (result.succeeded())
        return false;
    return !(result.exitCode == 1 && result.signal == 0 && !result.timedOut && !result.cancelled
             && result.standardError.trimmed().isEmpty());
}

// Asks the locate tool for candidates, then applies the query's own tests to each one that
// still exists (the database can be older than the disk). Every pattern is one argument after
// "--": the tool reads it as a pattern, never as an option or a command. A query that wants
// only a few items caps the tool's output at a margin above that (some candidates lie outside
// the scopes, are hidden or gone), and asks again without the cap only when the capped list
// was used up without enough of them: the tool then stops early instead of listing every hit.
MetadataResult runLocate(const MetadataQuery &query, const LocateSetup &setup, const CancellationToken &token)
{
    MetadataMatcher matcher(query, token);
    QList<QStringList> invocations;
    const QStringList common{QStringLiteral("-0"), QStringLiteral("-d"), setup.database};
    if (!query.nameGlob.isEmpty()) {
        invocations.push_back(common + QStringList{QStringLiteral("-i"), QStringLiteral("-b"), QStringLiteral("--"), query.nameGlob});
    } else {
        for (const QString &scope : matcher.scopes())
            invocations.push_back(common + QStringList{QStringLiteral("--"), scopePattern(scope)});
    }
    const qsizetype cap = query.maxResults > 0 ? std::max<qsizetype>(qsizetype(query.maxResults) * 16, 256) : 0;
    QDeadlineTimer deadline(qMax(0, query.timeLimitMs));
    bool failed = false;
    for (const QStringList &arguments : std::as_const(invocations)) {
        qsizetype skip = 0; // candidates already considered by a capped run
        for (bool capped = cap > 0; !failed; capped = false) {
            if (!matcher.shouldContinue())
                break;
            ProcessRequest request;
            request.program = setup.tool;
            request.arguments = arguments;
            if (capped) {
                request.arguments.insert(arguments.size() - 2, QStringLiteral("-l"));
                request.arguments.insert(arguments.size() - 1, QString::number(cap));
            }
            request.timeoutMs = int(qMax<qint64>(1, deadline.remainingTime()));
            request.graceMs = 200;
            // Every path under a scope, NUL-separated: a whole disk's worth at most.
            request.outputLimit = qint64(256) << 20;
            ProcessResult result;
            try {
                result = ProcessRunner::runSync(request, token);
            } catch (const ProcessError &) {
                failed = true;
                break;
            }
            if (result.timedOut || result.cancelled) {
                matcher.shouldContinue(); // marks the result incomplete
            } else if (locateFailed(result)) {
                failed = true;
                break;
            }
            const QList<QByteArray> paths = result.standardOutput.split('\0');
            qsizetype listed = 0;
            for (const QByteArray &encoded : paths) {
                if (encoded.isEmpty())
                    continue;
                if (listed++ < skip)
                    continue;
                if (!matcher.shouldContinue())
                    break;
                const QString path = QFile::decodeName(encoded);
                if (!matcher.isWithinScopes(path))
                    continue;
                struct stat st;
                if (::lstat(encoded.constData(), &st) != 0)
                    continue;
                matcher.consider(path, QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1), S_ISDIR(st.st_mode));
            }
            if (!capped || listed < cap)
                break;
            skip = listed;
        }
        if (failed)
            break;
    }
    MetadataResult gathered = matcher.take(MetadataBackend::LocateDatabase);
    gathered.indexFailed = failed;
    return gathered;
}

} // namespace

std::optional<LocateSetup> locateSetup(const QString &database)
{
    struct Candidate
    {
        const char *tool;
        const char *database;
    };
    static const Candidate candidates[] = {{"plocate", "/var/lib/plocate/plocate.db"},
                                           {"locate", "/var/lib/mlocate/mlocate.db"},
                                           {"locate", "/var/cache/locate/locatedb"}};
    for (const Candidate &candidate : candidates) {
        const QString tool = ProcessRunner::findExecutable(QString::fromLatin1(candidate.tool));
        if (tool.isEmpty())
            continue;
        const QString path = database.isEmpty() ? QString::fromLatin1(candidate.database) : database;
        // Existence only: the database is often readable by the tool's group, not by us.
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
            return LocateSetup{tool, path};
    }
    return std::nullopt;
}

MetadataResult runSync(const MetadataQuery &query, const CancellationToken &token)
{
    if (query.backend != MetadataBackend::Walk) {
        if (const auto setup = locateSetup(query.locateDatabase)) {
            MetadataResult result = runLocate(query, *setup, token);
            if (!result.indexFailed)
                return result;
        }
        if (!query.walkWhenIndexFails) {
            MetadataResult none;
            none.complete = false;
            none.usedBackend = MetadataBackend::LocateDatabase;
            none.indexFailed = true;
            return none;
        }
    }
    return runWalk(query, token);
}

QFuture<MetadataResult> run(MetadataQuery query, CancellationToken token)
{
    return WorkPool::run(WorkPool::io(), [query = std::move(query), token = std::move(token)] {
        return runSync(query, token);
    });
}

} // namespace Pelk::MetadataIndex
