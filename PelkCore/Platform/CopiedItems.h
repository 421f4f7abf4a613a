#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

namespace Pelk {

// What a copy read: every item at or below the copied one, by its path below it ("" for the
// item itself, names as the file system's bytes, "/"-separated), with its identity as it was
// read. A move removes a source item only while it is still that very item, so an item that
// was changed, or saved anew under its name, after it was copied stays where it was.
class CopiedItems
{
public:
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        mode_t type = 0; // S_IFMT bits
        qint64 size = 0;
        timespec modified{};
        timespec changed{};

        static Identity of(const struct stat &st);
        // Whether the item now standing (lstat) is the one read. A folder is the same folder
        // while its device and inode are: its times change as entries come and go, and what it
        // holds is held to its own identities. Anything else must agree in kind, size and both
        // times too: a write shows in the change time even when the modification time was put
        // back, and a new file renamed over the name has another inode.
        bool matches(const struct stat &now) const;
    };

    void add(std::string relative, const struct stat &st);
    // None when the item was not read by the copy.
    const Identity *find(const std::string &relative) const;

    qint64 count() const { return qint64(m_items.size()); }
    // The regular files' bytes, as read.
    qint64 fileBytes() const { return m_fileBytes; }
    bool isEmpty() const { return m_items.empty(); }

    // A compact form for a record on disk: one line of a version, then for each item its
    // path's bytes and its numbers, each ended by a NUL (a name may hold any other byte).
    QByteArray serialised() const;
    // None when data is not such a record (cut short, another version).
    static std::optional<CopiedItems> parse(const QByteArray &data);

private:
    std::unordered_map<std::string, Identity> m_items;
    qint64 m_fileBytes = 0;
};

} // namespace Pelk
