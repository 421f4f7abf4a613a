#pragma once

#include "Platform/CancellationToken.h"
#include "Remotes/RemoteEntry.h"
#include "Remotes/RemoteToolRunner.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Pelk {

class SFTPDriver;

// The questions a driver asks the server's sftp subsystem itself (`ssh -s`, SFTPWire), under
// the driver's connection: a folder's listing and an item's attributes, names as the bytes the
// server holds and times to the second. The caller keeps the driver alive meanwhile.
class SFTPWireQueries
{
public:
    // The folder's entries as the subsystem lists them; none when the subsystem gave no SFTP
    // at all (the sftp tool's listing then). A refusal or a failed connection raises SFTPError.
    static QCoro::Task<std::optional<QList<RemoteEntry>>> list(SFTPDriver *driver, QString path,
                                                                CancellationToken token);
    // The item at `path` (followed through links) as the subsystem tells it (a size of -1 when
    // it told none); none when it gave no SFTP. A missing item is SFTPError noSuchFile.
    static QCoro::Task<std::optional<RemoteEntry>> stat(SFTPDriver *driver, QString path);

private:
    // A conversation with the server's sftp subsystem: what to send first, and how to answer
    // its output (on a worker thread). The run as it ended; a tool that is missing, past its
    // limit or cancelled raises SFTPError as every run does.
    static QCoro::Task<RemoteToolResult> talk(SFTPDriver *driver, QByteArray opening,
                                              std::function<QByteArray(QByteArrayView, bool *)> answer,
                                              CancellationToken token = {});
};

} // namespace Pelk
