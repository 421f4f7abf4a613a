#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

namespace Pelk {

// A saved remote connection, as far as the window's state needs it: its identity, name and
// kind. The connections subsystem gives it its per-kind fields; secrets never live here.
enum class ConnectionKind { sftp, ftp, s3, webdav, smb, googleDrive, dropbox, oneDrive };

struct Connection
{
    QUuid id;
    QString name;
    ConnectionKind kind = ConnectionKind::sftp;
    // Where an SFTP connection made from an SSH host goes (the connections subsystem adds the
    // other kinds' fields).
    QString host;
    int port = 22;
    QString user;
    QString identityFile; // a path; empty when none
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::Connection)
