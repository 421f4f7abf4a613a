#include "FileMenuProbes.h"

#include "Platform/FileNameCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace Pelk::FileMenuProbes {

namespace {
bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(FileNameCodec::encode(path).constData(), &st) == 0;
}
} // namespace

std::optional<QUrl> repoRoot(const QUrl &url, bool isDirectory)
{
    if (!url.isLocalFile())
        return std::nullopt;
    QString current = QDir::cleanPath(FileNameCodec::localPath(url));
    if (!isDirectory)
        current = QFileInfo(current).absolutePath();
    for (int looked = 0; looked < repositoryWalkLimit; ++looked) {
        const QString marker = current == QLatin1String("/") ? QStringLiteral("/.git") : current + QStringLiteral("/.git");
        if (exists(marker))
            return FileNameCodec::fileUrl(current);
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current)
            return std::nullopt;
        current = parent;
    }
    return std::nullopt;
}

QString lowercasedExtension(const QUrl &url)
{
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

bool isArchive(const QUrl &url)
{
    static const QStringList kinds{QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("gz"),
                                   QStringLiteral("tgz"), QStringLiteral("bz2"), QStringLiteral("xz"),
                                   QStringLiteral("7z"),  QStringLiteral("rar")};
    return kinds.contains(lowercasedExtension(url));
}

QUrl entryFolder(const QUrl &url, bool isDirectory)
{
    if (isDirectory)
        return url;
    return url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

} // namespace Pelk::FileMenuProbes
