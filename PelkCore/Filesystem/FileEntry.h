#pragma once

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QHash>
#include <QMetaType>
#include <QSharedData>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// Where the entries of one folder lie: made once per listing and shared by every entry of it,
// so an entry carries no URL of its own. An entry whose URL is not its folder's with its name
// appended (a remote listing whose path and name differ) has a location of its own.
class FileEntryLocation : public QSharedData
{
public:
    // The location of a folder's children; the folder's URL has no trailing slash (but "/").
    static QExplicitlySharedDataPointer<const FileEntryLocation> folder(const QUrl &folderURL);
    // The location of one item, by its whole URL.
    static QExplicitlySharedDataPointer<const FileEntryLocation> exact(const QUrl &url);

    const QUrl &folderURL() const { return m_folder; }
    bool isLocal() const { return m_isLocal; }
    bool isExact() const { return !m_exact.isEmpty(); }
    size_t folderHash() const { return m_folderHash; }

    QUrl childURL(const QString &name) const;
    QString childPath(const QString &name) const; // the local path; empty when not local
    const QString &exactLeaf() const { return m_exactLeaf; }

private:
    QUrl m_folder;
    QString m_prefix;        // the folder's path and '/'
    size_t m_folderHash = 0; // qHash of m_folder
    bool m_isLocal = false;
    bool m_plainPrefix = false; // a local prefix that tolerant mode keeps as it is
    QUrl m_exact;
    QString m_exactLeaf;
};

using FileEntryLocationPtr = QExplicitlySharedDataPointer<const FileEntryLocation>;

// One directory entry, local or remote. An immutable value: lists of entries are plain
// QList<FileEntry>, shared freely between threads. The URL is the identity; equality and
// hashing cover every field.
//
// Compact: the folder is shared by the entries of one listing and the URL is made on demand
// (url()), dates are kept without their optional wrappers (an absent date is an invalid one),
// the type identifier is one shared string of the process. A hundred thousand entries cost
// their names and about 72 bytes each.
class FileEntry
{
public:
    FileEntry() = default;
    // Memberwise: the URL is split into a shared folder and the name where it can be.
    FileEntry(const QUrl &url, QString name, qint64 size = 0, bool isDirectory = false,
              std::optional<QDateTime> modifiedDate = std::nullopt, std::optional<QDateTime> creationDate = std::nullopt,
              bool isSymbolicLink = false, std::optional<QString> contentTypeIdentifier = std::nullopt);
    // A child of a folder whose location is made once for all of its children.
    FileEntry(FileEntryLocationPtr folder, QString name);

    QUrl url() const; // made on demand; keep it when asking more than once
    QUrl id() const { return url(); }
    const QString &name() const { return m_name; }
    qint64 size() const { return m_size; }
    bool isDirectory() const { return m_flags & isDirectoryFlag; }
    std::optional<QDateTime> modifiedDate() const;
    std::optional<QDateTime> creationDate() const;
    bool isSymbolicLink() const { return m_flags & isSymbolicLinkFlag; }
    std::optional<QString> contentTypeIdentifier() const;

    // Without making the URL.
    bool isLocalFile() const { return m_location && m_location->isLocal(); }
    QString localPath() const; // the entry's local path, empty for a remote entry
    const QUrl &folderURL() const;
    // The URL's last path component (the name, unless the location is the entry's own).
    const QString &leafName() const;
    bool hasURL(const QUrl &url) const; // the same as url() == url
    const FileEntryLocationPtr &location() const { return m_location; }
    const QDateTime &modifiedDateValue() const { return m_modified; } // invalid when absent

    void setURL(const QUrl &url);
    void setName(QString name);
    void setSize(qint64 size) { m_size = size; }
    void setDirectory(bool directory) { setFlag(isDirectoryFlag, directory); }
    void setModifiedDate(std::optional<QDateTime> date) { m_modified = date ? *date : QDateTime(); }
    void setCreationDate(std::optional<QDateTime> date) { m_created = date ? *date : QDateTime(); }
    void setSymbolicLink(bool link) { setFlag(isSymbolicLinkFlag, link); }
    void setContentTypeIdentifier(std::optional<QString> type);

    friend bool operator==(const FileEntry &a, const FileEntry &b);
    friend bool operator!=(const FileEntry &a, const FileEntry &b) { return !(a == b); }

private:
    enum Flag : quint8 { isDirectoryFlag = 1, isSymbolicLinkFlag = 2, hasTypeFlag = 4 };
    void setFlag(Flag flag, bool on) { m_flags = on ? quint8(m_flags | flag) : quint8(m_flags & ~flag); }
    void placeAt(const QUrl &url);

    FileEntryLocationPtr m_location;
    QString m_name;
    qint64 m_size = 0; // 0 for folders and when unknown
    QDateTime m_modified;
    QDateTime m_created;
    // The type identifier, kept once for the process: a listing has a handful of them, each
    // repeated by thousands of entries.
    const QString *m_type = nullptr;
    quint8 m_flags = 0;
};

size_t qHash(const FileEntry &entry, size_t seed = 0);

// The hash of the place a URL names, as FileEntry::placeHash gives it for an entry: folder and
// leaf name, so an index of entries never has to make their URLs.
size_t placeHash(const QUrl &folder, QStringView leaf);
size_t placeHash(const FileEntry &entry);

} // namespace Pelk

// Every member is relocatable (Qt's implicitly shared types and scalars), so lists of entries
// grow by realloc: a 100,000-entry listing never holds two copies of its array.
Q_DECLARE_TYPEINFO(Pelk::FileEntry, Q_RELOCATABLE_TYPE);

Q_DECLARE_METATYPE(Pelk::FileEntry)
