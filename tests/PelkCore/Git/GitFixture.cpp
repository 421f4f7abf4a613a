/*
 * Supplies the tests with git in two forms. GitRepo builds repositories by running the real
 * program and passes its output back; FakeGit writes a shell script that leaves one log file for
 * each call, which calls() reads and countCalls() searches. Identity and PATH are set in the
 * process environment, so they hold for child processes that inherit it afterwards. RawNamedFile
 * makes its file with plain system calls, so the bytes of the name stay as given.
 */
#include "GitFixture.h"

#include "Platform/FileNameCodec.h"
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace PelkTest {

void setGitIdentity()
{
    qputenv("GIT_AUTHOR_NAME", "Pelk Tester");
    qputenv("GIT_AUTHOR_EMAIL", "tester@example.invalid");
    qputenv("GIT_COMMITTER_NAME", "Pelk Tester");
    qputenv("GIT_COMMITTER_EMAIL", "tester@example.invalid");
    // Git then skips the system-wide configuration; the user's own is still read.
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
}

QString realGit()
{
    // Looked for in fixed folders and not on PATH, where the fake may stand first: the wrapper
    // script would otherwise run itself without end.
    static const QString git = QStandardPaths::findExecutable(QStringLiteral("git"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/bin")});
    return git;
}

GitRepo::GitRepo(const QString &path, bool bare)
    : m_path(path)
{
    QDir().mkpath(path);
    // `-b main` settles the branch name whatever `init.defaultBranch` says; makeConflict() goes
    // back to `main` by name.
    if (bare)
        git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), QStringLiteral("-b"), QStringLiteral("main")});
    else
        git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
}

GitRepo GitRepo::existing(const QString &path)
{
    return GitRepo(path, Existing{});
}

GitRepo GitRepo::withFirstCommit(const QString &path)
{
    GitRepo repo(path);
    repo.write(QStringLiteral("a"), "1\n");
    repo.commitAll(QStringLiteral("first"));
    return repo;
}

void GitRepo::makeConflict(const QStringList &bothModified, const QStringList &bothAdded) const
{
    // These names enter the common ancestor, which makes their later clash UU; `bothAdded` names
    // are missing from it and clash as AA. Whatever else lies uncommitted in the folder goes into
    // this commit too, since commitAll() stages everything.
    for (const QString &name : bothModified)
        write(name, "base\n");
    commitAll(QStringLiteral("base"));
    git({QStringLiteral("switch"), QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("side")});
    for (const QString &name : bothModified + bothAdded)
        write(name, "side\n");
    commitAll(QStringLiteral("side"));
    git({QStringLiteral("switch"), QStringLiteral("-q"), QStringLiteral("main")});
    for (const QString &name : bothModified + bothAdded)
        write(name, "main\n");
    commitAll(QStringLiteral("main"));
    // Main has a commit of its own by now, so this cannot fast-forward. It stops on the conflicts
    // with a non-zero exit, which is expected here.
    git({QStringLiteral("merge"), QStringLiteral("side")}, {}, true);
}

QUrl GitRepo::url(const QString &relative) const
{
    return QUrl::fromLocalFile(relative.isEmpty() ? m_path : filePath(relative));
}

QString GitRepo::filePath(const QString &relative) const
{
    return m_path + QLatin1Char('/') + relative;
}

QByteArray GitRepo::git(const QStringList &arguments, const QMap<QString, QString> &environment, bool allowFailure) const
{
    ToolOptions options;
    options.workingDirectory = m_path;
    options.environment = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        options.environment.insert(it.key(), it.value());
    // Keeps git's messages out of the output, which callers such as head() take as the bare
    // answer.
    options.separateErrors = true;
    options.timeoutMs = 60000;
    const ToolRun run = runTool(realGit(), arguments, options);
    const QByteArray out = run.output;
    if (!allowFailure && run.exitCode != 0)
        qWarning("git %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))), run.errors.constData());
    return out;
}

void GitRepo::write(const QString &relative, const QByteArray &contents) const
{
    const QString full = filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

QString GitRepo::commitAll(const QString &message, const QString &author, const QString &date) const
{
    git({QStringLiteral("add"), QStringLiteral("-A")});
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message},
        {{QStringLiteral("GIT_AUTHOR_NAME"), author},
         {QStringLiteral("GIT_AUTHOR_DATE"), date},
         {QStringLiteral("GIT_COMMITTER_DATE"), date}});
    return head();
}

QString GitRepo::head() const
{
    return QString::fromUtf8(git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")})).trimmed();
}

RawNamedFile::RawNamedFile(const QString &folder, const QByteArray &name)
    : m_path(QFile::encodeName(folder) + '/' + name)
    , m_shownPath(folder + QLatin1Char('/') + QString::fromUtf8(name))
{
    const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        (void)::write(fd, "bytes\n", 6);
        ::close(fd);
    }
}

RawNamedFile::~RawNamedFile()
{
    ::unlink(m_path.constData());
}

bool RawNamedFile::exists() const
{
    return ::access(m_path.constData(), F_OK) == 0;
}

QString RawNamedFile::shownPath() const
{
    return m_shownPath;
}

QString RawNamedFile::path() const
{
    return Pelk::FileNameCodec::decode(m_path);
}

namespace {

QByteArray fakeScript(const QString &logDir, FakeGit::Mode mode)
{
    // The name is the time in nanoseconds, then the process id: sorting by name gives the order of
    // the calls, and the id separates two at the same instant. NUL ends each field because an
    // argument may hold spaces and newlines but never a NUL. The file gets its final name only
    // once written, so calls() does not read half a record.
    QByteArray script = "#!/bin/sh\n"
                        "f=\"" + QFile::encodeName(logDir) + "/$(date +%s%N)-$$\"\n"
                        "{ printf 'cwd=%s\\0' \"$PWD\"; printf 'locks=%s\\0' \"${GIT_OPTIONAL_LOCKS-}\"; printf '%s\\0' \"$@\"; } > \"$f.tmp\"\n"
                        "mv \"$f.tmp\" \"$f\"\n";
    if (mode == FakeGit::Mode::Wrapper) {
        script += "exec " + QFile::encodeName(realGit()) + " \"$@\"\n";
        return script;
    }
    // Options are looked for one by one because `-c` pairs may stand before them, while `rev-parse
    // HEAD` has to be the whole command line. Other calls print nothing and succeed.
    script += "for a in \"$@\"; do\n"
              "  case \"$a\" in\n"
              "    --show-toplevel) printf '%s\\n' \"$PWD\"; exit 0;;\n"
              "    --symbolic-full-name) echo origin/main; exit 0;;\n"
              "  esac\n"
              "done\n"
              "case \"$*\" in\n"
              "  'rev-parse HEAD') echo 0123456789abcdef0123456789abcdef01234567;;\n"
              "esac\n"
              "exit 0\n";
    return script;
}

} // namespace

FakeGit::FakeGit(Mode mode)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
    QDir(m_dir.path()).mkpath(QStringLiteral("log"));
    makeScript(QStringLiteral("bin/git"), fakeScript(m_dir.path() + QStringLiteral("/log"), mode));
}

FakeGit::~FakeGit()
{
    // Without a change m_savedPath is empty, and restoring it would wipe PATH.
    if (m_pathChanged)
        qputenv("PATH", m_savedPath);
}

QString FakeGit::program() const
{
    return m_dir.path() + QStringLiteral("/bin/git");
}

void FakeGit::putFirstOnPath()
{
    // A second call must not save the PATH that already has the fake in front.
    if (!m_pathChanged)
        m_savedPath = qgetenv("PATH");
    m_pathChanged = true;
    // The old PATH stays behind the fake's folder, as the script needs it to find `date` and `mv`.
    qputenv("PATH", QFile::encodeName(m_dir.path() + QStringLiteral("/bin:")) + m_savedPath);
}

QList<FakeGit::Call> FakeGit::calls() const
{
    QList<Call> calls;
    QDir log(m_dir.path() + QStringLiteral("/log"));
    const QStringList names = log.entryList({QStringLiteral("*")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (name.endsWith(QLatin1String(".tmp")))
            continue;
        QFile file(log.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> fields = file.readAll().split('\0');
        // `cwd=/t`, `locks=0` and `status`, each ended by NUL, split into four parts, the last one
        // empty. Without it, two header fields remain and the arguments start at index 2.
        fields.removeLast(); // after the last NUL
        if (fields.size() < 2)
            continue;
        Call call;
        call.cwd = QString::fromUtf8(fields.at(0).mid(4));           // "cwd="
        call.optionalLocks = QString::fromUtf8(fields.at(1).mid(6)); // "locks="
        for (qsizetype i = 2; i < fields.size(); ++i)
            call.arguments << QString::fromUtf8(fields.at(i));
        calls << call;
    }
    return calls;
}

int FakeGit::countCalls(const QStringList &arguments) const
{
    // Compares the tail, so {`rev-parse`, `HEAD`} also counts a call with `-c` settings in front.
    // An empty list matches every call.
    int count = 0;
    for (const Call &call : calls()) {
        if (call.arguments.size() >= arguments.size()
            && call.arguments.mid(call.arguments.size() - arguments.size()) == arguments)
            ++count;
    }
    return count;
}

void FakeGit::clear()
{
    QDir log(m_dir.path() + QStringLiteral("/log"));
    for (const QString &name : log.entryList(QDir::Files))
        log.remove(name);
}

QString FakeGit::makeScript(const QString &name, const QByteArray &body) const
{
    const QString path = m_dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(body);
    // Linux refuses to run a file that is still open for writing, so it is closed before a caller
    // can start it.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace PelkTest
