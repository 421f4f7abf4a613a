/*
 * Gathers facts about one item and words its kind from them. read() begins with what the name
 * alone tells, then asks for the status; type identifier, owner, group and bundle version are
 * filled in only when that succeeds. The MIME type has to be settled before the type identifier
 * and description, which are derived from it. Failures caught on the way leave their own field
 * empty or at its earlier value, so one unreadable part does not cost the rest.
 */
#include "ItemFacts.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/PelkError.h"
#include "Platform/TypeIdentifiers.h"
#include "Tags/TagPlist.h"

#include <QDir>
#include <QMimeDatabase>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Pelk {

namespace {

constexpr qint64 sniffBytes = 4096;
constexpr qint64 bundleInfoLimit = 1 << 20;

std::optional<QString> userNameOf(uid_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    // Covers a failed lookup and an id without an account, where the call returns 0 but leaves
    // found null. The entry's strings lie in buffer, so the name is copied out before that is
    // freed.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

std::optional<QString> groupNameOf(gid_t gid)
{
    std::vector<char> buffer(16384);
    struct group entry;
    struct group *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return QString::fromLocal8Bit(found->gr_name);
}

// CFBundleShortVersionString, else CFBundleVersion, when it is text.
std::optional<QString> bundleVersion(const QString &bundlePath)
{
    QByteArray data;
    try {
        data = FileOps::readRegularFile(bundlePath + QStringLiteral("/Contents/Info.plist"), bundleInfoLimit);
    } catch (const PelkError &) {
        return std::nullopt;
    }
    TagPlist::Limits limits;
    limits.maximumSize = bundleInfoLimit;
    limits.maximumCharacters = bundleInfoLimit;
    const auto info = TagPlist::decode(data, limits);
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = info->toMap();
    for (const char *key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        const QVariant value = map.value(QString::fromLatin1(key));
        // A value of another type, such as a number, is passed over and the next key gets its
        // turn; an empty string is still text and is returned.
        if (value.typeId() == QMetaType::QString)
            return value.toString();
    }
    return std::nullopt;
}

} // namespace

QString ItemFacts::pathExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A leading dot marks a hidden name and a final dot has nothing after it, so ".profile" and
    // "notes." have no extension, while "a.tar.gz" has "gz".
    if (dot <= 0 || dot == fileName.size() - 1)
        return {};
    return fileName.mid(dot + 1);
}

QString ItemFacts::kindDescription(const QString &fileName) const
{
    // The type's own description wins, for folders too. Without one, a file "notes.xyz" becomes
    // "XYZ Document" and ".profile" plain "Document".
    if (typeDescription)
        return *typeDescription;
    if (isDirectory)
        return QStringLiteral("Folder");
    const QString extension = pathExtension(fileName);
    if (!extension.isEmpty())
        return extension.toUpper() + QStringLiteral(" Document");
    return QStringLiteral("Document");
}

ItemFacts ItemFacts::read(const QString &path)
{
    ItemFacts facts;
    // Cleaning drops a trailing slash first; without it "/a/b/" would give an empty name instead
    // of "b".
    const QString name = QDir::cleanPath(path).section(QLatin1Char('/'), -1);
    facts.hiddenByName = name.startsWith(QLatin1Char('.'));
    static const QMimeDatabase mimeDatabase;
    // A guess from the name, which stands when the status cannot be read and for items that are
    // neither folder nor regular file, such as a FIFO, whose content is not read here.
    facts.mimeType = mimeDatabase.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    try {
        facts.status = StatHelper::stat(path);
    } catch (const PelkError &) {
    }
    if (facts.status) {
        const ItemStatus &status = *facts.status;
        facts.isDirectory = status.isDirectory();
        facts.created = status.created;
        facts.modified = status.modified;
        facts.accessed = status.accessed;
        facts.size = status.size;
        if (facts.isDirectory) {
            facts.mimeType = QStringLiteral("inode/directory");
        } else if (status.isRegularFile()) {
            // Stays empty when the file cannot be read; the type is then judged with the name and
            // no content.
            QByteArray head;
            try {
                head = FileOps::readHead(path, sniffBytes);
            } catch (const PelkError &) {
            }
            facts.mimeType = TypeIdentifiers::mimeTypeFor(name, head);
        }
        facts.typeIdentifier = facts.isDirectory ? TypeIdentifiers::folder() : TypeIdentifiers::forMimeType(facts.mimeType);
        facts.typeDescription = TypeIdentifiers::kindDescription(facts.mimeType);
        facts.ownerName = userNameOf(status.uid);
        facts.groupName = groupNameOf(status.gid);
        // The test minds case: a folder "Tool.app" is a bundle, "Tool.APP" is not. It remains a
        // bundle when no version can be read from it.
        if (facts.isDirectory && name.endsWith(QLatin1String(".app"))) {
            facts.isBundle = true;
            facts.appVersion = bundleVersion(path);
        }
    }
    facts.xattrs = XattrHelper::list(path);
    try {
        facts.comment = XattrHelper::readString(XattrHelper::commentName, path, true);
    } catch (const XattrError &) {
    }
    return facts;
}

} // namespace Pelk
