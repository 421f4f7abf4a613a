#include "MetadataIndex.h"

#include "MetadataMatcher.h"
#include "Platform/FileNameCodec.h"
#include "Platform/OpenFolder.h"

#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"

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

// A depth-first walk that can stop anywhere and go on later from the same place.
class Walk
{
public:
    Walk(MetadataMatcher &matcher, const MetadataResume *from) : m_matcher(matcher)
    {
        if (from && from->backend == MetadataBackend::Walk) {
            m_scope = from->scope;
            m_resume = from->frames;
        }
    }

    MetadataResult run()
    {
        const QStringList &scopes = m_matcher.scopes();
        for (; m_scope < scopes.size(); ++m_scope) {
            const QString &scope = scopes[m_scope];
            if (!m_matcher.shouldContinue())
                break;
            if (!walkFolder(AT_FDCWD, FileNameCodec::encode(scope), scope == QLatin1String("/") ? QString() : scope, 0))
                break;
            m_resume.clear();
        }
        const bool outOfTime = m_matcher.ranOutOfTime();
        MetadataResult result = m_matcher.take(MetadataBackend::Walk);
        if (outOfTime) {
            auto resume = std::make_shared<MetadataResume>();
            resume->backend = MetadataBackend::Walk;
            resume->scope = m_scope;
            resume->frames = QList<MetadataResume::Frame>(m_stopped.crbegin(), m_stopped.crend());
            result.resume = std::move(resume);
        }
        return result;
    }

private:
    // Hidden folders are not entered unless wanted, links are not followed. False when the
    // walk stopped inside; the folders it was in are then in m_stopped, innermost first.
    bool walkFolder(int parentFd, const QByteArray &name, const QString &path, qsizetype depth)
    {
        OpenFolder folder(parentFd, name.constData());
        if (!folder.isOpen())
            return true;
        const int fd = folder.fd();
        qsizetype read = 0;
        // Going on from where an earlier run stopped: the entries it read are passed over,
        // and the folder it was inside is finished first.
        if (depth < m_resume.size() && m_resume[depth].path == path) {
            while (read < m_resume[depth].entriesRead && folder.next())
                ++read;
            if (depth + 1 < m_resume.size()) {
                const QString inner = m_resume[depth + 1].path;
                if (!walkFolder(fd, FileNameCodec::encode(inner.mid(inner.lastIndexOf(QLatin1Char('/')) + 1)), inner, depth + 1))
                    return stopped(path, read);
            }
        }
        m_resume.clear(); // past the place it stopped: every folder from here is new
        const bool includeHidden = m_matcher.query().includeHidden;
        while (dirent *entry = folder.next()) {
            const char *childName = entry->d_name;
            if (!m_matcher.shouldContinue())
                return stopped(path, read); // this entry is read again next time
            ++read;
            if (childName[0] == '.' && !includeHidden)
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(fd, childName, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            const QString decoded = FileNameCodec::decode(childName);
            const QString childPath = path + QLatin1Char('/') + decoded;
            m_matcher.consider(childPath, decoded, type == DT_DIR);
            if (type == DT_DIR && !isPruned(childPath) && !walkFolder(fd, QByteArray(childName), childPath, depth + 1))
                return stopped(path, read);
        }
        return true;
    }

    bool stopped(const QString &path, qsizetype read)
    {
        m_stopped.push_back({path, read});
        return false;
    }

    MetadataMatcher &m_matcher;
    qsizetype m_scope = 0;
    QList<MetadataResume::Frame> m_resume;
    QList<MetadataResume::Frame> m_stopped;
};

MetadataResult runWalk(const MetadataQuery &query, const CancellationToken &token)
{
    MetadataMatcher matcher(query, token);
    return Walk(matcher, query.resumeFrom.get()).run();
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
    qsizetype first = 0;
    qsizetype resumeSkip = 0;
    if (const MetadataResume *from = query.resumeFrom.get(); from && from->backend == MetadataBackend::LocateDatabase) {
        first = from->invocation;
        resumeSkip = from->candidates;
    }
    qsizetype stoppedAt = -1;    // the pattern it was on when time ran out
    qsizetype stoppedAfter = 0;  // and the candidates of it already gone through
    for (qsizetype invocation = first; invocation < invocations.size() && stoppedAt < 0; ++invocation) {
        const QStringList &arguments = invocations[invocation];
        qsizetype skip = invocation == first ? resumeSkip : 0; // candidates already considered
        for (bool capped = cap > 0 && skip == 0; !failed; capped = false) {
            if (!matcher.shouldContinue()) {
                stoppedAt = invocation;
                stoppedAfter = skip;
                break;
            }
            ProcessRequest request;
            request.program = setup.tool;
            request.arguments = arguments;
            if (capped) {
                request.arguments.insert(arguments.size() - 2, QStringLiteral("-l"));
                request.arguments.insert(arguments.size() - 1, QString::number(cap));
            }
            // A run that goes on from an earlier one lets the tool answer, to get anywhere.
            request.timeoutMs = int(qMax<qint64>(matcher.owesProgress() ? 5000 : 1, deadline.remainingTime()));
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
            const bool cutShort = result.timedOut && !result.cancelled;
            if (result.cancelled) {
                matcher.shouldContinue(); // marks the result incomplete
            } else if (!cutShort && locateFailed(result)) {
                failed = true;
                break;
            }
            QList<QByteArray> paths = result.standardOutput.split('\0');
            if (cutShort && !result.standardOutput.endsWith('\0'))
                paths.removeLast(); // a path the tool was still writing: the next run has it whole
            qsizetype listed = 0;
            bool stopped = false;
            for (const QByteArray &encoded : paths) {
                if (encoded.isEmpty())
                    continue;
                if (listed < skip) {
                    ++listed;
                    continue;
                }
                if (!matcher.shouldContinue()) {
                    stopped = true;
                    break;
                }
                ++listed;
                const QString path = FileNameCodec::decode(encoded);
                if (!matcher.isWithinScopes(path))
                    continue;
                struct stat st;
                if (::lstat(encoded.constData(), &st) != 0)
                    continue;
                matcher.consider(path, QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1), S_ISDIR(st.st_mode));
            }
            if (cutShort && !stopped) {
                // The tool ran out of time before it had listed everything: the next run asks
                // it again and passes over what this one went through.
                matcher.stopForTime();
                stopped = true;
            }
            if (stopped) {
                if (matcher.ranOutOfTime()) {
                    stoppedAt = invocation;
                    stoppedAfter = listed;
                }
                break;
            }
            if (!capped || listed < cap)
                break;
            skip = listed;
        }
        if (failed)
            break;
    }
    const bool outOfTime = matcher.ranOutOfTime() && stoppedAt >= 0;
    MetadataResult gathered = matcher.take(MetadataBackend::LocateDatabase);
    gathered.indexFailed = failed;
    if (outOfTime && !failed) {
        auto resume = std::make_shared<MetadataResume>();
        resume->backend = MetadataBackend::LocateDatabase;
        resume->invocation = stoppedAt;
        resume->candidates = stoppedAfter;
        gathered.resume = std::move(resume);
    }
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
        if (::stat(FileNameCodec::encode(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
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
