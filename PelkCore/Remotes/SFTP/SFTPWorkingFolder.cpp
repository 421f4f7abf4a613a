// Where an SFTP session opens: the login folder, as the server names it.
#include "SFTPDriver.h"

#include "SFTPError.h"

#include "Platform/Logging.h"

#include <QStringList>

namespace Pelk {

QCoro::Task<QString> SFTPDriver::workingFolder(CancellationToken token)
{
    const std::shared_ptr<SFTPDriver> self = shared_from_this();
    const QString command = QStringLiteral("pwd");
    const double timeout = m_config.metadataTimeout;
    QCoro::Task<ProcessResult> running = runSFTPBatch(command, timeout, std::move(token));
    const ProcessResult result = co_await std::move(running);
    // sftp echoes each batch command ("sftp> pwd"), then answers on a line of its own.
    static const QString answer = QStringLiteral("Remote working directory: ");
    for (const QString &line : result.stdoutText.split(QLatin1Char('\n'))) {
        if (line.startsWith(answer) && line.size() > answer.size())
            co_return line.mid(answer.size());
    }
    // The tool's output is for the log: the error is a sentence.
    qCWarning(lcRemotes).noquote() << "sftp named no working folder in:" << result.stdoutText.left(200);
    throw SFTPError::parseFailure(QStringLiteral("it named no login folder"));
}

} // namespace Pelk
