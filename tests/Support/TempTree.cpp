#include "TempTree.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <vector>
#include <grp.h>
#include <spawn.h>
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

int runAsUnprivileged(const std::function<int()> &fn)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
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
    // new program starts with no threads.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(125);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return -1;
    return exitCodeOf(pid);
}

// By posix_spawnp rather than QProcess: Qt's child shares the test's memory until it execs, and
// the thread sanitizer's after-fork step, run in such a child, rewrites the test process's own
// state (see docs/testing.md); the C library's spawn is not seen by it.
int runTool(const QString &program, const QStringList &arguments, QByteArray *output,
            const QString &workingDirectory)
{
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    const QByteArray folder = QFile::encodeName(workingDirectory);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO); // output and errors merged
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    QByteArray all;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got > 0)
            all.append(buffer, got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(pipe[0]);
    if (output)
        *output = all;
    if (spawned != 0)
        return -1;
    return exitCodeOf(pid);
}

} // namespace PelkTest
