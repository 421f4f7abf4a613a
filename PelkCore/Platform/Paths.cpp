#include "Paths.h"

#include "FileNameCodec.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace Pelk::Paths {

namespace {

// An XDG base folder: the variable when it holds an absolute path (relative values are
// invalid and ignored), else the default below the home folder.
QString baseFolder(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return homeDir() + QLatin1Char('/') + fallbackBelowHome;
}

// The application's folder below a base, made on demand. It holds settings, connection
// lists and caches of one user, so it is private to that user.
QString ownFolder(const QString &base)
{
    const QString folder = base + QStringLiteral("/Pelk");
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(base);
        ::mkdir(FileNameCodec::encode(folder).constData(), 0700);
    }
    return folder;
}

} // namespace

QString homeDir()
{
    return QDir::homePath();
}

QString configDir()
{
    return ownFolder(baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")));
}

QString dataDir()
{
    return ownFolder(baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")));
}

QString cacheDir()
{
    return ownFolder(baseFolder("XDG_CACHE_HOME", QStringLiteral(".cache")));
}

QString dataFile(const QString &name)
{
    return dataDir() + QLatin1Char('/') + name;
}

QString cacheFile(const QString &name)
{
    return cacheDir() + QLatin1Char('/') + name;
}

QStringList stateFolders()
{
    QStringList folders{baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")),
                        baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")),
                        baseFolder("XDG_CACHE_HOME", QStringLiteral(".cache"))};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        folders << QDir::cleanPath(runtime);
    for (qsizetype i = 0, written = folders.size(); i < written; ++i) {
        const QString resolved = QFileInfo(folders.at(i)).canonicalFilePath();
        if (!resolved.isEmpty() && !folders.contains(resolved))
            folders << resolved;
    }
    return folders;
}

} // namespace Pelk::Paths
