#pragma once

#include "FileContents.h"
#include "ItemIdentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace Pelk {

// ItemIdentity's check for a reader whose copy goes where it cannot read it back (an archive
// member, deflated or streamed): made on the open file before its read, fed the bytes as they
// pass when the file is racy (a digest of them is all that is kept), and asked once the read
// is over whether the file is still the version read.
class ReadCheck
{
public:
    // fd is open on the file, whose read has not begun; path names it (the file system's
    // bytes) for the check that the name still holds it, shown in errors. Throws
    // FileSystemError.
    ReadCheck(int fd, QByteArray path, QString shown);
    // The same for a file named name in the folder open at dir (which stays open until
    // unchanged() has been asked), from st, its fstat taken after ItemIdentity::readStart()
    // gave start: an opener that stats the file anyway needs no second stat.
    ReadCheck(int fd, const struct stat &st, const timespec &start, int dir, QByteArray name, QString shown);

    // Whether the bytes read must pass through feed(): the file's identity proves nothing.
    bool wantsBytes() const { return m_identity.racy; }
    void feed(QByteArrayView bytes);
    // Reads up to length bytes of fd from its position, each slice fed and handed to take;
    // the bytes read (fewer where the file ends early). Throws FileSystemError.
    qint64 pass(int fd, qint64 length, const std::function<void(QByteArrayView)> &take);

    // Whether the file open at fd, read whole since, is still the version read: its identity,
    // its name still holding it and, for a racy one, its bytes (read again and digested).
    bool unchanged(int fd) const;

private:
    int m_dir;
    QByteArray m_path;
    QString m_shown;
    ItemIdentity m_identity;
    FileContents::Digest m_digest;
};

} // namespace Pelk
