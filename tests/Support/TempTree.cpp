#include "TempTree.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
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
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // Only system calls between fork and exec: the new program starts with no threads.
    process.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(125);
    });
    process.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                  QStringList{QStringLiteral("--helper"), name} + arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int runTool(const QString &program, const QStringList &arguments, QByteArray *output,
            const QString &workingDirectory)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    process.waitForFinished(600000);
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace PelkTest
