#pragma once

#include "CancellationToken.h"
#include "CopiedItems.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace Pelk {

// The one copy engine of the application (transfers, duplicates, moves across volumes).
// Copies one item to a path where nothing exists: a file with its contents, a folder with
// everything in it, a link as a link, and (inside folders) other nodes such as FIFOs as new
// nodes, without ever opening them, or refused (EOPNOTSUPP) where the caller says so. Everything is created exclusively; a file is written
// private (0600) and gets the source's owner (when permitted), mode (without set-id bits),
// extended attributes and times once complete. A file's holes stay holes. A file that changed
// while it was copied (ItemIdentity: its size or a time moved, its name came to hold another
// file or, where its times prove nothing, its copy's bytes differ from it) fails the copy with
// SourceChangedError. Throws FileSystemError, or CancelledError when the token fires; what it
// made by then stays for the caller to remove.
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

    // A folder is copied by up to this many threads at once (1, the default: by the calling
    // thread alone, entry after entry). The step callback is then called by one thread at a
    // time, and a wait in it holds the other threads at their next step. Those threads have
    // descriptor tables of their own (forEachOnOwnTableThreads): the callback must not use a
    // descriptor the process opened (a queued Qt call wakes its receiver through one).
    void setThreads(int threads) { m_threads = std::max(1, threads); }

    // Notes in items the identity of every item the copy reads, as it was read (a file's as it
    // was opened, found unchanged once read), and which copies lack tags their items have, for
    // a move that removes only those items.
    void setRecord(CopiedItems *items) { m_record = items; }

    // The bytes of the holes left unwritten so far (a sparse file's), which the step callback
    // is never told of.
    qint64 holeBytes() const { return m_holeBytes.load(std::memory_order_relaxed); }

private:
    friend class CopyTree; // the copy of a folder by several threads (CopyTree.h)

    // type is the entry's d_type (DT_UNKNOWN when not known); files and folders are opened
    // first and looked at through their descriptor, which saves a stat per entry. top is true
    // for the item the caller named, whose folder may hand it another group.
    void copyEntry(int srcDir, const char *srcName, const std::string &srcPath, unsigned char type,
                   int dstDir, const char *dstName, const std::string &dstPath, bool top);
    void copyFile(int srcDir, const char *srcName, const std::string &srcPath,
                  int dstDir, const char *dstName, const std::string &dstPath, bool top);
    void copyFolder(int srcDir, const char *srcName, const std::string &srcPath,
                    int dstDir, const char *dstName, const std::string &dstPath, bool top);
    void copyLink(int srcDir, const char *srcName, const std::string &srcPath, const struct stat &st,
                  int dstDir, const char *dstName, const std::string &dstPath, bool top);
    void copyNode(const std::string &srcPath, const struct stat &st, int dstDir, const char *dstName, const std::string &dstPath);
    void copyContents(int in, const std::string &srcPath, int out, const std::string &dstPath, const struct stat &st);
    void readWriteContents(int in, const std::string &srcPath, int out, const std::string &dstPath);
    void copySparse(int in, const std::string &srcPath, int out, const std::string &dstPath, qint64 size);
    void copyRange(int in, const std::string &srcPath, int out, const std::string &dstPath, qint64 begin, qint64 end);
    // Whether the copy took every one of the item's tags and comments.
    bool applyMetadata(int in, int out, const struct stat &st, const std::string &dstPath, bool top);
    void stepDone(qint64 bytes);
    void noteRead(const std::string &srcPath, const ItemIdentity &identity);
    void noteAttributesLost(const std::string &srcPath);
    std::string relativeOf(const std::string &srcPath) const;

    CancellationToken m_token;
    qint64 m_stepBytes;
    AfterStep m_afterStep;
    uid_t m_uid;
    gid_t m_gid;
    bool m_refuseSpecialNodes = false;
    int m_threads = 1;
    CopiedItems *m_record = nullptr;
    std::string m_srcRoot; // the item copy() was given, which noted paths are relative to
    std::mutex m_recordMutex;
    std::mutex m_stepMutex; // one step callback at a time when threads copy side by side
    std::atomic<qint64> m_holeBytes{0};
};

} // namespace Pelk
