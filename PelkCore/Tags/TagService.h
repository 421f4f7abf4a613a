#pragma once

#include "Tag.h"
#include "TagServiceError.h"

#include "Metadata/MetadataQuery.h"
#include "Platform/SerialQueue.h"

#include <QFuture>
#include <QList>
#include <QUrl>

namespace Pelk {

// Reads and writes the tags of local items, kept in the extended attribute
// "user.com.apple.metadata:_kMDItemUserTags" as a binary property list of "name\ncolour"
// strings; which tags are in use is read from the items on disk, which items carry one is asked
// of the metadata index.
// A serialised service object for the attribute operations; links are followed, so a link
// shows and takes its target's tags.
class TagService
{
public:
    static inline const QByteArray xattrName = QByteArrayLiteral("com.apple.metadata:_kMDItemUserTags");
    // The attribute as the system names it.
    static inline const QByteArray systemXattrName = QByteArrayLiteral("user.com.apple.metadata:_kMDItemUserTags");

    // indexQuery: scopes, backend, database and time limit of the two index queries (its
    // name, attribute and filter are set by each query). By default the home folder, the
    // locate database when there is one, 10 seconds.
    explicit TagService(MetadataQuery indexQuery = defaultIndexQuery());

    static MetadataQuery defaultIndexQuery();

    QFuture<QList<Tag>> tags(const QUrl &url);
    QFuture<void> setTags(QList<Tag> tags, const QUrl &url);
    // Adds the tag, or changes the colour of the tag of that name in place.
    QFuture<void> addTag(Tag tag, const QUrl &url);
    // Removes every tag of that exact name; removing the last one removes the attribute.
    QFuture<void> removeTag(QString name, const QUrl &url);

    // Every tag the index knows, one per exact name (the first met decides the colour),
    // sorted by name for the user's language, ignoring case. Never fails: a query that runs
    // out of time gives what it found.
    QFuture<QList<Tag>> allKnownTags() const;

    // The tags found by one run of that search, and whether it looked everywhere; when its
    // time ran out, resume is where a further run goes on (knownTags(resume)). It walks the
    // scopes and reads each item's attribute, whatever backend the query names: an index is
    // as old as its last update, and an item tagged since (by Pelk or another program) would
    // be missing from the answer until then.
    struct KnownTags
    {
        QList<Tag> tags;
        bool complete = true;
        std::shared_ptr<const MetadataResume> resume;
    };
    QFuture<KnownTags> knownTags(std::shared_ptr<const MetadataResume> from = {}) const;
    // The tags of both lists, one per exact name (the first list's colour wins), in the
    // order allKnownTags gives.
    static QList<Tag> merged(const QList<Tag> &first, const QList<Tag> &second);
    // The items carrying a tag of that name, in any letter case. Never fails.
    QFuture<QList<QUrl>> files(QString withTagNamed) const;
    // Whether an item still carries a tag of exactly that name (as the tags in use count
    // names), read from the items on disk as knownTags reads them: unknown when the query ran
    // out of time before it found one. Stops at the first. Never fails.
    enum class Use { inUse, unused, unknown };
    QFuture<Use> use(QString tagNamed) const;

    // The attribute operations on the calling thread; throw TagServiceError.
    static QList<Tag> readTags(const QString &path);
    static void writeTags(const QList<Tag> &tags, const QString &path);
    static QList<Tag> decodeTags(const QByteArray &data, const QString &path = {});
    static QByteArray encodeTags(const QList<Tag> &tags);

private:
    SerialQueue m_queue;
    MetadataQuery m_indexQuery;
};

} // namespace Pelk
