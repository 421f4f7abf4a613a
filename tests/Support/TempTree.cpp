#include "TempTree.h"

#include "SpawnedProcess.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <vector>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace PelkTest {

TempTree::TempTree() : m_dir(QDir::tempPath() + QStringLiteral("/pelk-test-XXXXXX"))
{
    m_dir.setAutoRemove(true);
}

// Qt can't name a file whose name is not UTF-8, so it could not remove such a tree: the tree
// goes by descriptors and bytes first (read-only folders included), then QTemporaryDir has
// nothing left to do.
TempTree::~TempTree()
{
    if (m_dir.isValid()) {
        try {
            Pelk::FileOps::removeOwnTree(m_dir.path());
        } catch (const Pelk::PelkError &) {
        }
    }
}

QString TempTree::path(const QString &relative) const
{
    return relative.isEmpty() ? m_dir.path() : m_dir.path() + QLatin1Char('/') + relative;
}

QUrl TempTree::url(const QString &relative) const
{
    return QUrl::fromLocalFile(path(relative));
}

QString TempTree::makeFile(const QString &relative, const QByteArray &contents)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
    return full;
}

QString TempTree::makeDir(const QString &relative)
{
    const QString full = path(relative);
    QDir().mkpath(full);
    return full;
}

QString TempTree::makeLink(const QString &relative, const QString &target)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(full).constData());
    return full;
}

QString TempTree::makeRawFile(const QByteArray &relative, const QByteArray &contents)
{
    const QByteArray full = QFile::encodeName(m_dir.path()) + '/' + relative;
    const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (::write(fd, contents.constData(), size_t(contents.size())) != ssize_t(contents.size()))
            qWarning("short write to a test file");
        ::close(fd);
    }
    return Pelk::FileNameCodec::decode(full);
}

QString TempTree::makeRawDir(const QByteArray &relative)
{
    const QByteArray full = QFile::encodeName(m_dir.path()) + '/' + relative;
    ::mkdir(full.constData(), 0755);
    return Pelk::FileNameCodec::decode(full);
}

void TempTree::setModified(const QString &relative, const QDateTime &when)
{
    QFile file(path(relative));
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(when, QFileDevice::FileModificationTime);
}

QByteArray TempTree::read(const QString &relative) const
{
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TempTree::exists(const QString &relative) const
{
    return QFileInfo::exists(path(relative)) || QFileInfo(path(relative)).isSymLink();
}

namespace {

// The child's exit code, waited for through interruptions; -1 when it did not exit itself.
int exitCodeOf(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Run by an ordinary user, the child stays that user: a file's modes refuse it as they refuse
// nobody. (A test that needs an item of another user, which its own child could open up by
// changing the item's modes, skips where the suite does not run as root.)
int runAsUnprivileged(const std::function<int()> &fn)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
        ::_exit(fn());
    }
    return exitCodeOf(pid);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    const QByteArray text = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (text.isEmpty())
        return true;
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && end + 2 < text.size() && (text.at(end + 2) == 'Z' || text.at(end + 2) == 'X');
}

int openDescriptorCount()
{
    int open = 0;
    if (DIR *fds = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(fds))
            open += entry->d_name[0] != '.';
        ::closedir(fds);
    }
    return open;
}

int runHelperUnprivileged(const QString &name, const QStringList &arguments)
{
    std::vector<QByteArray> bytes{QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()),
                                  QByteArrayLiteral("--helper"), name.toLocal8Bit()};
    for (const QString &argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A plain fork (not QProcess, see runTool), and only system calls between it and exec: the
    // new program starts with no threads. An ordinary user's run stays that user, as above.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return -1;
    return exitCodeOf(pid);
}

int runTool(const QString &program, const QStringList &arguments, QByteArray *output,
            const QString &workingDirectory)
{
    ToolOptions options;
    options.workingDirectory = workingDirectory;
    ToolRun run = runTool(program, arguments, options);
    if (output)
        *output = std::move(run.output);
    return run.exitCode;
}

// By posix_spawnp rather than QProcess (see SpawnedProcess).
ToolRun runTool(const QString &program, const QStringList &arguments, const ToolOptions &options)
{
    SpawnedProcess::Options spawn;
    spawn.workingDirectory = options.workingDirectory;
    spawn.environment = options.environment;
    spawn.input = options.input.isEmpty() ? SpawnedProcess::Stream::null : SpawnedProcess::Stream::pipe;
    spawn.inputData = options.input;
    spawn.errors = options.separateErrors ? SpawnedProcess::Stream::pipe : SpawnedProcess::Stream::output;
    SpawnedProcess process;
    if (!process.start(program, arguments, spawn))
        return {};
    if (!process.waitForExit(options.timeoutMs)) {
        process.kill();
        process.waitForExit(10000);
        return {-1, process.output(), process.errors()};
    }
    return {process.exitCode(), process.output(), process.errors()};
}

ToolRun runAccountTool(const QString &program, const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    ToolOptions options;
    options.input = input;
    options.separateErrors = true;
    options.timeoutMs = 60000;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const ToolRun ran = runTool(program, arguments, options);
        // shadow's tools say "cannot lock /etc/passwd; try again later." (exit code 1 or 10).
        if (ran.exitCode == 0 || !ran.errors.contains("cannot lock") || deadline.hasExpired())
            return ran;
        QThread::msleep(50);
    }
}

} // namespace PelkTest
