#include "SFTPAskpass.h"

#include "SFTPControlMaster.h"
#include "SFTPCredentials.h"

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

QString SFTPAskpass::helperPath()
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/pelk-askpass");
#ifdef PELK_ASKPASS_BUILD_PATH
    candidates << QStringLiteral(PELK_ASKPASS_BUILD_PATH);
#endif
    for (const QString &candidate : std::as_const(candidates)) {
        const QFileInfo helper(candidate);
        if (helper.isFile() && helper.isExecutable())
            return helper.absoluteFilePath();
    }
    return {};
}

std::unique_ptr<SFTPAskpass> SFTPAskpass::forRun(const std::optional<QString> &password, QString account)
{
    if (!password || password->isEmpty() || account.isEmpty())
        return nullptr;
    const QString folder = SFTPControlMaster::socketFolder();
    if (folder.isEmpty() || helperPath().isEmpty())
        return nullptr;
    const QString pipe = folder + QStringLiteral("/pelk-askpass-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(18);
    const QByteArray path = FileNameCodec::encode(pipe);
    if (::mkfifo(path.constData(), 0600) != 0)
        return nullptr;
    // Read and write: opening never waits for a reader, and what is written waits in the
    // pipe's buffer (never on a disk) until the helper takes it.
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(path.constData());
        return nullptr;
    }
    std::unique_ptr<SFTPAskpass> channel(new SFTPAskpass(pipe, fd, std::move(account)));
    // ssh takes the answer up to its first line break.
    QByteArray line = password->toUtf8();
    line.append('\n');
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
    request.environment.insert(QStringLiteral("SSH_ASKPASS"), helperPath());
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
    return credentials.user + QLatin1Char('@') + spelledHost(credentials.host);
}

QStringList SFTPAskpass::options()
{
    return {QStringLiteral("-o"), QStringLiteral("BatchMode=no"), QStringLiteral("-o"),
            QStringLiteral("NumberOfPasswordPrompts=1")};
}

} // namespace Pelk
