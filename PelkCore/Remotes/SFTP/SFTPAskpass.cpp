#include "SFTPAskpass.h"

#include "SFTPControlMaster.h"

#include "Platform/FileNameCodec.h"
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

std::unique_ptr<SFTPAskpass> SFTPAskpass::forRun(const std::optional<QString> &password)
{
    if (!password || password->isEmpty())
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
    std::unique_ptr<SFTPAskpass> channel(new SFTPAskpass(pipe, fd));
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
}

QStringList SFTPAskpass::options()
{
    return {QStringLiteral("-o"), QStringLiteral("BatchMode=no"), QStringLiteral("-o"),
            QStringLiteral("NumberOfPasswordPrompts=1")};
}

} // namespace Pelk
