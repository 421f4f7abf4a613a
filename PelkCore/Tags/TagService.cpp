/*
 * Reads, changes and searches for the tags that items carry in an extended attribute. Work on one
 * item runs on m_queue and goes through readTags and writeTags, which throw on a failed system
 * call or a malformed value. Searches copy m_indexQuery, narrow it to items with the attribute and
 * run on the I/O pool; there a malformed value is only passed over, so one bad item does not spoil
 * the result.
 */
#include "TagService.h"

#include "TagPlist.h"

#include "Metadata/MetadataIndex.h"
#include "Platform/Collation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/WorkPool.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <sys/xattr.h>

namespace Pelk {

namespace {

// The attribute's value; absent when the item has none. getxattr follows links.
std::optional<QByteArray> readXattr(const QString &path)
{
    const QByteArray encoded = FileNameCodec::encode(path);
    const char *name = TagService::systemXattrName.constData();
    for (;;) {
        const ssize_t size = ::getxattr(encoded.constData(), name, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA)
                return std::nullopt;
            throw TagServiceError::xattrSyscall(QStringLiteral("getxattr"), errno, path);
        }
        // Returned at once, because a second call with a size of 0 would ask for the length again
        // and not read the value.
        if (size == 0)
            return QByteArray();
        if (size > TagPlist::maximumSize)
            throw TagServiceError::malformedXattr(path);
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = ::getxattr(encoded.constData(), name, value.data(), size_t(size));
        if (got >= 0) {
            // The value may have shrunk between the two calls.
            value.truncate(got);
            return value;
        }
        if (errno != ERANGE) // ERANGE: it grew between the calls; ask again
            throw TagServiceError::xattrSyscall(QStringLiteral("getxattr"), errno, path);
    }
}

void removeXattrIfPresent(const QString &path)
{
    // An attribute that is already absent counts as removed.
    if (::removexattr(FileNameCodec::encode(path).constData(), TagService::systemXattrName.constData()) != 0
        && errno != ENODATA)
        throw TagServiceError::xattrSyscall(QStringLiteral("removexattr"), errno, path);
}

void sortByName(QList<Tag> &tags)
{
    // Names that differ only in case still get a fixed order.
    std::sort(tags.begin(), tags.end(),
              [](const Tag &a, const Tag &b) { return Collation::compareTotal(a.name, b.name) < 0; });
}

QList<Tag> tagsOf(const MetadataResult &result)
{
    QList<Tag> tags;
    QSet<QString> seen;
    for (const MetadataItem &item : result.items) {
        const auto strings = TagPlist::decodeStringArray(item.attributeValue);
        if (!strings)
            continue;
        for (const QString &stored : *strings) {
            Tag tag = Tag::decode(stored);
            // The first tag seen with a name wins: after "Work\n2", a later "Work\n6" is dropped
            // and the colour stays 2. Names that differ in case are separate tags here.
            if (!seen.contains(tag.name)) {
                seen.insert(tag.name);
                tags.push_back(std::move(tag));
            }
        }
    }
    sortByName(tags);
    return tags;
}

// Ignores case, so a search by name finds "work" as well as "Work"; use needs the exact name and
// takes carriesExactTag.
bool carriesTag(const MetadataItem &item, const QString &name)
{
    const auto strings = TagPlist::decodeStringArray(item.attributeValue);
    if (!strings)
        return false;
    return std::any_of(strings->cbegin(), strings->cend(), [&name](const QString &stored) {
        return Tag::decode(stored).name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool carriesExactTag(const MetadataItem &item, const QString &name)
{
    const auto strings = TagPlist::decodeStringArray(item.attributeValue);
    return strings && std::any_of(strings->cbegin(), strings->cend(), [&name](const QString &stored) {
        return Tag::decode(stored).name == name;
    });
}

} // namespace

TagService::TagService(MetadataQuery indexQuery)
    : m_queue(QStringLiteral("pelk.tags")), m_indexQuery(std::move(indexQuery))
{
}

MetadataQuery TagService::defaultIndexQuery()
{
    MetadataQuery query;
    query.timeLimitMs = 10000;
    return query;
}

// An empty value means no tags, while one that cannot be decoded throws, so that addTag and
// removeTag stop before they overwrite it. Repeated names are kept here; writeTags drops them.
QList<Tag> TagService::decodeTags(const QByteArray &data, const QString &path)
{
    if (data.isEmpty())
        return {};
    const auto strings = TagPlist::decodeStringArray(data);
    if (!strings)
        throw TagServiceError::malformedXattr(path);
    QList<Tag> tags;
    tags.reserve(strings->size());
    for (const QString &stored : *strings)
        tags.push_back(Tag::decode(stored));
    return tags;
}

QByteArray TagService::encodeTags(const QList<Tag> &tags)
{
    QStringList strings;
    for (const Tag &tag : tags)
        strings.push_back(tag.encoded());
    return TagPlist::encodeStringArray(strings);
}

QList<Tag> TagService::readTags(const QString &path)
{
    const auto value = readXattr(path);
    return value ? decodeTags(*value, path) : QList<Tag>();
}

void TagService::writeTags(const QList<Tag> &tags, const QString &path)
{
    QList<Tag> unique;
    QSet<QString> names;
    for (const Tag &tag : tags) {
        // The first tag of each name is kept, in the order given.
        if (!names.contains(tag.name)) {
            names.insert(tag.name);
            unique.push_back(tag);
        }
    }
    // No tags means no attribute, rather than an attribute with an empty array.
    if (unique.isEmpty()) {
        removeXattrIfPresent(path);
        return;
    }
    const QByteArray value = encodeTags(unique);
    // Flags of 0 create the attribute or replace it, whichever applies.
    if (::setxattr(FileNameCodec::encode(path).constData(), systemXattrName.constData(), value.constData(),
                   size_t(value.size()), 0) != 0)
        throw TagServiceError::xattrSyscall(QStringLiteral("setxattr"), errno, path);
}

QFuture<QList<Tag>> TagService::tags(const QUrl &url)
{
    return m_queue.run([url] { return readTags(FileOps::localPath(url)); });
}

QFuture<void> TagService::setTags(QList<Tag> tags, const QUrl &url)
{
    return m_queue.run([tags = std::move(tags), url] { writeTags(tags, FileOps::localPath(url)); });
}

QFuture<void> TagService::addTag(Tag tag, const QUrl &url)
{
    // Reading, changing and writing form one job on the queue. The job holds its own copies of the
    // tag and URL, since it can run after the caller has returned.
    return m_queue.run([tag = std::move(tag), url] {
        const QString path = FileOps::localPath(url);
        QList<Tag> current = readTags(path);
        const auto it = std::find_if(current.begin(), current.end(), [&tag](const Tag &t) { return t.name == tag.name; });
        if (it == current.end())
            current.push_back(tag);
        else if (it->colorIndex != tag.colorIndex)
            *it = tag;
        else
            return;
        writeTags(current, path);
    });
}

QFuture<void> TagService::removeTag(QString name, const QUrl &url)
{
    return m_queue.run([name = std::move(name), url] {
        const QString path = FileOps::localPath(url);
        QList<Tag> current = readTags(path);
        // Writes only if something was removed. Removing the last tag hands writeTags an empty
        // list, which deletes the attribute.
        if (current.removeIf([&name](const Tag &t) { return t.name == name; }) > 0)
            writeTags(current, path);
    });
}

QFuture<QList<Tag>> TagService::allKnownTags() const
{
    MetadataQuery query = m_indexQuery;
    query.requiredAttribute = systemXattrName;
    // Clears any name pattern and filter copied from m_indexQuery, which would hide tags on items
    // that do not match.
    query.nameGlob.clear();
    query.accept = {};
    return WorkPool::run(WorkPool::io(), [query = std::move(query)] { return tagsOf(MetadataIndex::runSync(query)); });
}

QFuture<TagService::KnownTags> TagService::knownTags(std::shared_ptr<const MetadataResume> from) const
{
    MetadataQuery query = m_indexQuery;
    query.requiredAttribute = systemXattrName;
    query.nameGlob.clear();
    query.accept = {};
    query.resumeFrom = std::move(from);
    query.backend = MetadataBackend::Walk;
    return WorkPool::run(WorkPool::io(), [query = std::move(query)] {
        MetadataResult result = MetadataIndex::runSync(query);
        // The braces fix the order from left to right: tagsOf reads the result before its resume
        // state is moved out. The caller can pass that state as from in a later call and join the
        // lists with merged.
        return KnownTags{tagsOf(result), result.complete, std::move(result.resume)};
    });
}

// On a shared name the tag of first stays, with its colour. The result is sorted again, since the
// additions from second were put at the end.
QList<Tag> TagService::merged(const QList<Tag> &first, const QList<Tag> &second)
{
    QList<Tag> tags = first;
    QSet<QString> seen;
    for (const Tag &tag : first)
        seen.insert(tag.name);
    for (const Tag &tag : second) {
        if (!seen.contains(tag.name)) {
            seen.insert(tag.name);
            tags.push_back(tag);
        }
    }
    sortByName(tags);
    return tags;
}

QFuture<QList<QUrl>> TagService::files(QString withTagNamed) const
{
    MetadataQuery query = m_indexQuery;
    query.requiredAttribute = systemXattrName;
    query.nameGlob.clear();
    // The filter owns the name, because it runs on the pool after this method has returned.
    query.accept = [name = std::move(withTagNamed)](const MetadataItem &item) { return carriesTag(item, name); };
    return WorkPool::run(WorkPool::io(), [query = std::move(query)] {
        QList<QUrl> urls;
        for (const MetadataItem &item : MetadataIndex::runSync(query).items)
            urls.push_back(FileNameCodec::fileUrl(item.path));
        return urls;
    });
}

QFuture<TagService::Use> TagService::use(QString tagNamed) const
{
    MetadataQuery query = m_indexQuery;
    query.requiredAttribute = systemXattrName;
    query.nameGlob.clear();
    // One item is enough to answer, so the search need not collect more.
    query.maxResults = 1;
    query.backend = MetadataBackend::Walk;
    query.accept = [name = std::move(tagNamed)](const MetadataItem &item) { return carriesExactTag(item, name); };
    return WorkPool::run(WorkPool::io(), [query = std::move(query)] {
        const MetadataResult result = MetadataIndex::runSync(query);
        if (!result.items.isEmpty())
            return Use::inUse;
        // Finding nothing proves the tag unused only if the search was complete; otherwise the
        // answer is unknown. A hit counts even in an incomplete search, so it is tested first.
        return result.complete ? Use::unused : Use::unknown;
    });
}

} // namespace Pelk
