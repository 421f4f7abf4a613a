#include "FileEntry.h"

#include "Platform/FileNameCodec.h"
#include "Platform/StringTable.h"

#include <memory>

namespace Pelk {

namespace {

QUrl folderOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

// Entries are built in runs from one folder: the last folder made on this thread is reused,
// so a run shares one location without any table of folders.
FileEntryLocationPtr sharedFolder(const QUrl &folder)
{
    thread_local FileEntryLocationPtr last;
    if (!last || last->folderURL() != folder)
        last = FileEntryLocation::folder(folder);
    return last;
}

// The process keeps each type identifier once; an entry points at it. Found without a lock
// (the threads reading a folder each give every entry its type), and copied out without a
// shared count.
const QString *internedType(const QString &type)
{
    static StringTable types;
    return &types.intern(type);
}

const QUrl &emptyURL()
{
    static const QUrl empty;
    return empty;
}

const QString &emptyString()
{
    static const QString empty;
    return empty;
}

} // namespace

// --- Locations ------------------------------------------------------------------------------

FileEntryLocationPtr FileEntryLocation::folder(const QUrl &folderURL)
{
    auto *location = new FileEntryLocation;
    location->m_folder = folderURL;
    location->m_folderHash = qHash(folderURL);
    location->m_isLocal = folderURL.isLocalFile();
    // A local folder whose name is not UTF-8 keeps its bytes (the file-name codec's form).
    QString path = location->m_isLocal ? FileNameCodec::localPath(folderURL) : folderURL.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    location->m_prefix = path;
    // Tolerant mode gives the same URL as fromLocalFile whenever the path holds no '%' (the
    // only character decoded mode escapes) and does not start with "//" (a host).
    location->m_plainPrefix = location->m_isLocal && !path.contains(QLatin1Char('%')) && !path.startsWith(QLatin1String("//"))
        && !FileNameCodec::hasEscapedBytes(path);
    return FileEntryLocationPtr(location);
}

FileEntryLocationPtr FileEntryLocation::exact(const QUrl &url)
{
    auto *location = new FileEntryLocation;
    location->m_folder = folderOf(url);
    location->m_folderHash = qHash(location->m_folder);
    location->m_isLocal = url.isLocalFile();
    location->m_exact = url;
    if (location->m_isLocal) {
        // The codec's form, so that two names that are not UTF-8 but look alike stay two places.
        const QString path = FileNameCodec::localPath(url);
        location->m_exactLeaf = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    } else {
        location->m_exactLeaf = url.fileName();
    }
    return FileEntryLocationPtr(location);
}

QUrl FileEntryLocation::childURL(const QString &name) const
{
    if (isExact())
        return m_exact;
    if (m_isLocal) {
        const QString path = m_prefix + name;
        if (!m_plainPrefix || name.contains(QLatin1Char('%')))
            return FileNameCodec::fileUrl(path);
        thread_local const QUrl fileURL = QUrl::fromLocalFile(QStringLiteral("/")); // no shared count
        QUrl url = fileURL;
        url.setPath(path, QUrl::TolerantMode);
        return url;
    }
    QUrl url = m_folder;
    url.setPath(m_prefix + name, QUrl::DecodedMode);
    return url;
}

QString FileEntryLocation::childPath(const QString &name) const
{
    if (!m_isLocal)
        return {};
    if (isExact())
        return FileNameCodec::localPath(m_exact);
    return m_prefix + name;
}

// --- Entries --------------------------------------------------------------------------------

FileEntry::FileEntry(const QUrl &url, QString name, qint64 size, bool isDirectory, std::optional<QDateTime> modifiedDate,
                     std::optional<QDateTime> creationDate, bool isSymbolicLink, std::optional<QString> contentTypeIdentifier)
    : m_name(std::move(name))
    , m_size(size)
{
    placeAt(url);
    setDirectory(isDirectory);
    setModifiedDate(std::move(modifiedDate));
    setCreationDate(std::move(creationDate));
    setSymbolicLink(isSymbolicLink);
    setContentTypeIdentifier(std::move(contentTypeIdentifier));
}

FileEntry::FileEntry(FileEntryLocationPtr folder, QString name) : m_location(std::move(folder)), m_name(std::move(name)) {}

void FileEntry::placeAt(const QUrl &url)
{
    if (url.isEmpty()) {
        m_location.reset();
        return;
    }
    if (!m_name.isEmpty() && url.fileName() == m_name) {
        FileEntryLocationPtr folder = sharedFolder(folderOf(url));
        if (folder->childURL(m_name) == url) {
            m_location = std::move(folder);
            return;
        }
    }
    m_location = FileEntryLocation::exact(url);
}

QUrl FileEntry::url() const
{
    return m_location ? m_location->childURL(m_name) : QUrl();
}

std::optional<QDateTime> FileEntry::modifiedDate() const
{
    return m_modified.isValid() ? std::optional<QDateTime>(m_modified) : std::nullopt;
}

std::optional<QDateTime> FileEntry::creationDate() const
{
    return m_created.isValid() ? std::optional<QDateTime>(m_created) : std::nullopt;
}

std::optional<QString> FileEntry::contentTypeIdentifier() const
{
    return (m_flags & hasTypeFlag) ? std::optional<QString>(*m_type) : std::nullopt;
}

QString FileEntry::localPath() const
{
    return m_location ? m_location->childPath(m_name) : QString();
}

const QUrl &FileEntry::folderURL() const
{
    return m_location ? m_location->folderURL() : emptyURL();
}

const QString &FileEntry::leafName() const
{
    if (!m_location)
        return emptyString();
    return m_location->isExact() ? m_location->exactLeaf() : m_name;
}

bool FileEntry::hasURL(const QUrl &url) const
{
    return this->url() == url;
}

void FileEntry::setURL(const QUrl &url)
{
    placeAt(url);
}

void FileEntry::setName(QString name)
{
    // The URL stays what it was: only where it is kept may change.
    const QUrl at = url();
    m_name = std::move(name);
    placeAt(at);
}

void FileEntry::setContentTypeIdentifier(std::optional<QString> type)
{
    setFlag(hasTypeFlag, type.has_value());
    m_type = type ? internedType(*type) : nullptr;
}

bool operator==(const FileEntry &a, const FileEntry &b)
{
    if (a.m_size != b.m_size || a.m_flags != b.m_flags || a.m_name != b.m_name || a.m_modified != b.m_modified
        || a.m_created != b.m_created || a.m_type != b.m_type)
        return false;
    const FileEntryLocationPtr &la = a.m_location;
    const FileEntryLocationPtr &lb = b.m_location;
    if (la == lb)
        return true;
    // Two listings of one folder have locations of their own: the same folder and name make
    // the same URL, without making it.
    if (la && lb && !la->isExact() && !lb->isExact())
        return la->folderURL() == lb->folderURL();
    return a.url() == b.url();
}

size_t placeHash(const QUrl &folder, QStringView leaf)
{
    return qHash(leaf, qHash(folder));
}

size_t placeHash(const FileEntry &entry)
{
    const FileEntryLocationPtr &location = entry.location();
    return qHash(QStringView(entry.leafName()), location ? location->folderHash() : qHash(QUrl()));
}

size_t qHash(const FileEntry &entry, size_t seed)
{
    // A presence marker before each optional value, so an absent value and a present one never
    // hash alike by accident.
    seed = qHashMulti(seed, placeHash(entry), entry.name(), entry.size(), entry.isDirectory());
    const QDateTime &modified = entry.modifiedDateValue();
    seed = modified.isValid() ? qHashMulti(seed, 1, modified) : qHashMulti(seed, 0);
    const std::optional<QDateTime> created = entry.creationDate();
    seed = created ? qHashMulti(seed, 1, *created) : qHashMulti(seed, 0);
    seed = qHashMulti(seed, entry.isSymbolicLink());
    const std::optional<QString> type = entry.contentTypeIdentifier();
    return type ? qHashMulti(seed, 1, *type) : qHashMulti(seed, 0);
}

} // namespace Pelk
