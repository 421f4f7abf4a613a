/*
 * Reads one level of a folder from the disk and keeps the entries that share an extension, a type
 * family or folderness with the clicked item. select() picks the rule and runs it on the I/O pool,
 * since each rule blocks while it lists the folder. A rule that cannot answer gives nullopt, which
 * is not the same as an empty set: the empty set is a real result in which nothing matched.
 */
#include "SelectSame.h"

#include "FileMenuProbes.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/TypeIdentifiers.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace Pelk::SelectSame {

namespace {

struct Listed
{
    QUrl url;
    bool isDirectory = false;
};

std::optional<QList<Listed>> list(const QUrl &folder)
{
    if (!folder.isLocalFile())
        return std::nullopt;
    const QString path = FileNameCodec::localPath(folder);
    // The folder is opened once, and both the names and the fstatat() calls go through this
    // descriptor, so they describe the same folder even if its path is renamed meanwhile.
    // O_DIRECTORY makes the open fail for anything else.
    const UniqueFd fd(::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid())
        return std::nullopt;
    QList<QByteArray> names;
    try {
        names = FileOps::folderNames(fd.get(), path);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    QList<Listed> listed;
    for (const QByteArray &name : std::as_const(names)) {
        struct stat st {};
        // Links are not followed, so a link to a folder counts as a file: filesOnly keeps it and
        // foldersOnly does not.
        if (::fstatat(fd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone, or unreadable: left out
        const QString base = path == QLatin1String("/") ? QString() : path;
        const QString child = base + QLatin1Char('/') + FileNameCodec::decode(name);
        listed.append({FileNameCodec::fileUrl(child), S_ISDIR(st.st_mode)});
    }
    return listed;
}

QString typeOf(const Listed &item)
{
    // A folder's name is never looked at for its type, so a folder called "trip.png" is no image.
    return item.isDirectory ? TypeIdentifiers::folder() : TypeIdentifiers::forFileName(item.url.fileName());
}

} // namespace

std::optional<QSet<QUrl>> sameExtension(const QUrl &folder, const QUrl &item)
{
    const QString extension = FileMenuProbes::lowercasedExtension(item);
    // Checked before the folder is read. Without it, names lacking an extension would all match
    // each other.
    if (extension.isEmpty())
        return std::nullopt;
    const std::optional<QList<Listed>> listed = list(folder);
    if (!listed)
        return std::nullopt;
    QSet<QUrl> kept;
    for (const Listed &candidate : *listed) {
        if (FileMenuProbes::lowercasedExtension(candidate.url) == extension)
            kept.insert(candidate.url);
    }
    return kept;
}

std::optional<QSet<QUrl>> sameKind(const QUrl &folder, const QUrl &item, bool itemIsDirectory)
{
    static const QStringList families{QStringLiteral("public.image"), QStringLiteral("public.movie"),
                                      QStringLiteral("public.audio"), QStringLiteral("public.source-code")};
    const QString type = typeOf({item, itemIsDirectory});
    QString family;
    // The first family that fits wins, so the order of the list matters for a type that conforms
    // to more than one.
    for (const QString &candidate : families) {
        if (TypeIdentifiers::conformsTo(type, candidate)) {
            family = candidate;
            break;
        }
    }
    if (family.isEmpty())
        return sameExtension(folder, item);
    const std::optional<QList<Listed>> listed = list(folder);
    if (!listed)
        return std::nullopt;
    QSet<QUrl> kept;
    for (const Listed &candidate : *listed) {
        // Wider than an extension match: a PNG and a JPEG both conform to public.image, so
        // clicking one keeps the other.
        if (TypeIdentifiers::conformsTo(typeOf(candidate), family))
            kept.insert(candidate.url);
    }
    return kept;
}

std::optional<QSet<QUrl>> byFolderness(const QUrl &folder, bool folders)
{
    const std::optional<QList<Listed>> listed = list(folder);
    if (!listed)
        return std::nullopt;
    QSet<QUrl> kept;
    for (const Listed &candidate : *listed) {
        if (candidate.isDirectory == folders)
            kept.insert(candidate.url);
    }
    return kept;
}

QFuture<std::optional<QSet<QUrl>>> select(Trait trait, QUrl folder, QUrl item, bool itemIsDirectory)
{
    // Captured by value, because the job can run after select() has returned and its parameters
    // are gone.
    return WorkPool::run(WorkPool::io(), [=]() -> std::optional<QSet<QUrl>> {
        switch (trait) {
        case Trait::sameExtension:
            return sameExtension(folder, item);
        case Trait::sameKind:
            return sameKind(folder, item, itemIsDirectory);
        case Trait::foldersOnly:
            return byFolderness(folder, true);
        case Trait::filesOnly:
            return byFolderness(folder, false);
        }
        return std::nullopt;
    });
}

} // namespace Pelk::SelectSame
