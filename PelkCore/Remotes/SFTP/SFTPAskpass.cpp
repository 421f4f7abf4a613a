/*
 * Feeds a password to ssh through a FIFO that a small helper program reads. promptedAccount() asks
 * ssh which account its question will name, and forRun() takes that text, finds and checks the
 * helper, makes the FIFO and leaves the password waiting in it. addTo() then passes the paths and
 * the account to the run through its environment, and options() supplies the matching ssh
 * switches. The returned object owns both the descriptor and the FIFO's name, so it must outlive
 * the run: destroying it earlier discards an unread password.
 */
#include "SFTPAskpass.h"

#include "SFTPControlMaster.h"
#include "SFTPCredentials.h"
#include "SFTPError.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PelkError.h"
#include "Remotes/RemoteToolRunner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

QString &helperForTesting()
{
    static QString path;
    return path;
}

// Owned by root or this user, and writable by neither the group nor others.
bool isOwnedSafely(const QString &path)
{
    struct stat info {};
    // stat() follows links, so the target is judged; a path that can't be examined counts as
    // unsafe.
    if (::stat(FileNameCodec::encode(path).constData(), &info) != 0)
        return false;
    return (info.st_uid == 0 || info.st_uid == ::geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

void SFTPAskpass::setHelperPathForTesting(const QString &path)
{
    helperForTesting() = path;
}

bool SFTPAskpass::isSafeToRun(const QString &helper)
{
    // Links are resolved first, so that the checks fall on the file that would really run and the
    // folder that really holds it. A missing file gives an empty path, which is refused.
    const QString real = QFileInfo(helper).canonicalFilePath();
    return !real.isEmpty() && isOwnedSafely(real) && isOwnedSafely(QFileInfo(real).absolutePath());
}

QString SFTPAskpass::helperPath()
{
    QStringList candidates;
    if (!helperForTesting().isEmpty())
        candidates << helperForTesting();
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/pelk-askpass");
    // Order matters: a path set for testing wins over the installed helper, but one that is no
    // executable file is passed over rather than ending the search.
    for (const QString &candidate : std::as_const(candidates)) {
        const QFileInfo helper(candidate);
        if (helper.isFile() && helper.isExecutable())
            return helper.canonicalFilePath();
    }
    return {};
}

std::unique_ptr<SFTPAskpass> SFTPAskpass::forRun(const std::optional<QString> &password, QString account)
{
    // Without a password or an account no channel is made, and null is an ordinary result here.
    // Only an unsafe helper throws, before there is a FIFO to clean up.
    if (!password || password->isEmpty() || account.isEmpty())
        return nullptr;
    const QString helper = helperPath();
    if (helper.isEmpty())
        return nullptr;
    // ssh would run whatever program stands there with the password pipe open to it.
    if (!isSafeToRun(helper))
        throw SFTPError::unsafeHelper();
    const QString folder = SFTPControlMaster::socketFolder();
    if (folder.isEmpty())
        return nullptr;
    // 18 characters keep the first three groups of the UUID with their hyphens (8 + 1 + 4 + 1 +
    // 4).
    const QString pipe = folder + QStringLiteral("/pelk-askpass-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(18);
    const QByteArray path = FileNameCodec::encode(pipe);
    // mkfifo() fails when the name already exists, so a file found there is never reused.
    if (::mkfifo(path.constData(), 0600) != 0)
        return nullptr;
    // Read and write: opening never waits for a reader, and what is written waits in the
    // pipe's buffer (never on a disk) until the helper takes it.
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // No object owns the FIFO yet, so it is removed by hand; from the next step on, the destructor
    // does this on every return.
    if (fd < 0) {
        ::unlink(path.constData());
        return nullptr;
    }
    std::unique_ptr<SFTPAskpass> channel(new SFTPAskpass(helper, pipe, fd, std::move(account)));
    // ssh takes the answer up to its first line break.
    QByteArray line = password->toUtf8();
    line.append('\n');
    // The descriptor doesn't block, so a password the pipe can't take whole gives a short count or
    // -1 instead of a hang.
    if (::write(fd, line.constData(), size_t(line.size())) != line.size())
        return nullptr;
    line.fill('\0');
    return channel;
}

SFTPAskpass::~SFTPAskpass()
{
    ::close(m_fd);
    ::unlink(FileNameCodec::encode(m_pipe).constData());
}

void SFTPAskpass::addTo(RemoteToolRequest &request) const
{
    request.environment.insert(QStringLiteral("SSH_ASKPASS"), m_helper);
    request.environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    request.environment.insert(QStringLiteral("PELK_ASKPASS_PIPE"), m_pipe);
    request.environment.insert(QStringLiteral("PELK_ASKPASS_ACCOUNT"), m_account);
    request.environment.insert(QStringLiteral("PELK_ASKPASS_OWNER"), QString::number(::getpid()));
}

QString SFTPAskpass::spelledHost(const QString &host)
{
    if (host.contains(QLatin1Char(':')) || host.contains(QLatin1Char('%')))
        return host;
    QString spelled = host;
    for (QChar &c : spelled) {
        // Only A to Z move, by 32: "Example.COM" becomes "example.com", while a letter such as "Ä"
        // stays.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return spelled;
}

std::optional<QString> SFTPAskpass::accountOfDump(const QString &dump)
{
    QString user, hostname, alias;
    for (const QString &line : dump.split(QLatin1Char('\n'))) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // Skips lines without a space (-1) and lines that begin with one (0), which have no key.
        if (space <= 0)
            continue;
        const QStringView key = QStringView(line).left(space);
        const QString value = line.mid(space + 1).trimmed();
        if (key == u"user" && user.isEmpty())
            user = value;
        else if (key == u"hostname" && hostname.isEmpty())
            hostname = value;
        else if (key == u"hostkeyalias" && alias.isEmpty())
            alias = value;
    }
    // The alias wins: "user git", "hostname example.com" and "hostkeyalias box" give "git@box".
    const QString host = alias.isEmpty() ? hostname : alias;
    if (user.isEmpty() || host.isEmpty())
        return std::nullopt;
    return user + QLatin1Char('@') + host;
}

QString SFTPAskpass::promptedAccount(const QString &sshPath, const SFTPCredentials &credentials, int timeoutMs)
{
    RemoteToolRequest request;
    request.tool = sshPath;
    // The account as the connection's own runs give it: the port can choose a Match block,
    // and a host of the configuration is named by its alias alone.
    request.arguments = {QStringLiteral("-G")};
    if (!credentials.followsAlias())
        request.arguments << QStringLiteral("-o") << QStringLiteral("Port=") + QString::number(credentials.port);
    // "--" ends the options, so a destination that begins with "-" isn't taken for one.
    request.arguments << QStringLiteral("--") << credentials.destination();
    request.timeoutMs = timeoutMs;
    request.outputCap = qint64(1) << 20;
    request.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    try {
        const RemoteToolResult ran = RemoteToolRunner::runSync(request);
        if (ran.succeeded()) {
            if (const std::optional<QString> account = accountOfDump(QString::fromUtf8(ran.standardOutput)))
                return *account;
        }
    } catch (const PelkError &) {
        // No ssh to ask: its spelling of the account as given.
    }
    // Reached after a failed run, a dump without user or host, or a PelkError; other exceptions
    // pass through.
    return credentials.user + QLatin1Char('@') + spelledHost(credentials.host);
}

QStringList SFTPAskpass::options()
{
    return {QStringLiteral("-o"), QStringLiteral("BatchMode=no"), QStringLiteral("-o"),
            QStringLiteral("NumberOfPasswordPrompts=1")};
}

} // namespace Pelk
