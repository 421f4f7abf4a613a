#pragma once

#include "ItemIdentity.h"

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
// was changed, or saved anew under its name, after it was copied stays where it was; so does
// one whose copy lacks its tags.
class CopiedItems
{
public:
    struct Item
    {
        ItemIdentity identity;
        // The copy could not take all of the item's own extended attributes of the user's
        // namespace (tags, comments): its file system holds none, or not these.
        bool attributesLost = false;
    };

    void add(std::string relative, const ItemIdentity &identity);
    void noteAttributesLost(const std::string &relative);
    // None when the item was not read by the copy.
    const Item *find(const std::string &relative) const;

    qint64 count() const { return qint64(m_items.size()); }
    // The regular files' bytes, as read.
    qint64 fileBytes() const { return m_fileBytes; }
    bool isEmpty() const { return m_items.empty(); }

    // A compact form for a record on disk: one line of a version, then for each item its
    // path's bytes and its numbers, each ended by a NUL (a name may hold any other byte).
    QByteArray serialised() const;
    // None when data is not such a record (cut short, another version). A record of the first
    // version knows nothing of racy files: every file in it is taken for one.
    static std::optional<CopiedItems> parse(const QByteArray &data);

private:
    std::unordered_map<std::string, Item> m_items;
    qint64 m_fileBytes = 0;
};

} // namespace Pelk
