#pragma once

#include "CancellationToken.h"

#include <QString>

#include <functional>
#include <string>
#include <sys/stat.h>

namespace Pelk {

// The one copy engine of the application (transfers, duplicates, moves across volumes).
// Copies one item to a path where nothing exists: a file with its contents, a folder with
// everything in it, a link as a link, and (inside folders) other nodes such as FIFOs as new
// nodes, without ever opening them, or refused (EOPNOTSUPP) where the caller says so. Everything is created exclusively; a file is written
// private (0600) and gets the source's owner (when permitted), mode (without set-id bits),
// extended attributes and times once complete. A file that changed while it was copied
// fails the copy with SourceChangedError. Throws FileSystemError, or CancelledError when
// the token fires; what it made by then stays for the caller to remove.
class ItemCopier
{
public:
    // Called after each step of file contents is written, with the step's byte count. It may
    // wait (pause, bandwidth cap) and may throw CancelledError.
    using AfterStep = std::function<void(qint64 bytes)>;

    ItemCopier(CancellationToken token, qint64 stepBytes, AfterStep afterStep = {});

    void copy(const QString &source, const QString &destination);

    // Pipes, sockets and devices fail the copy (EOPNOTSUPP, naming the item) instead of being
    // made anew.
    void setRefuseSpecialNodes(bool refuse) { m_refuseSpecialNodes = refuse; }

private:
    // type is the entry's d_type (DT_UNKNOWN when not known); files and folders are opened
    // first and looked at through their descriptor, which saves a stat per entry.
    void copyEntry(int srcDir, const char *srcName, const std::string &srcPath, unsigned char type,
                   int dstDir, const char *dstName, const std::string &dstPath);
    void copyFile(int srcDir, const char *srcName, const std::string &srcPath,
                  int dstDir, const char *dstName, const std::string &dstPath);
    void copyFolder(int srcDir, const char *srcName, const std::string &srcPath,
                    int dstDir, const char *dstName, const std::string &dstPath);
    void copyLink(int srcDir, const char *srcName, const std::string &srcPath, const struct stat &st,
                  int dstDir, const char *dstName, const std::string &dstPath);
    void copyNode(const struct stat &st, int dstDir, const char *dstName, const std::string &dstPath);
    void copyContents(int in, const std::string &srcPath, int out, const std::string &dstPath, qint64 size);
    void readWriteContents(int in, const std::string &srcPath, int out, const std::string &dstPath);
    void applyMetadata(int in, int out, const struct stat &st, const std::string &dstPath);

    CancellationToken m_token;
    qint64 m_stepBytes;
    AfterStep m_afterStep;
    uid_t m_uid;
    gid_t m_gid;
    int m_depth = 0; // 0 for the top item, whose folder may hand it another group
    bool m_refuseSpecialNodes = false;
};

} // namespace Pelk
