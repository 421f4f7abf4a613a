#include "ArchiveSourcePlanner.h"

#include <Platform/FileOps.h>
#include <Platform/FileSystemError.h>
#include <Platform/UniqueFd.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace Pelk {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

struct Walk
{
    QString basePath;
    QList<ArchiveEntryPlan> *plans;
    std::set<FolderId> ancestors;
    const CancellationToken *token;
};

QStringList listChildren(const QString &folder)
{
    const UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid())
        throw FileSystemError::fromErrno(folder, FileSystemError::Operation::List);
    QStringList names;
    for (const QByteArray &name : FileOps::folderNames(fd.get(), folder))
        names.append(QFile::decodeName(name));
    // Code-point order: UTF-16 unit order differs from it past the surrogates.
    std::vector<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(size_t(names.size()));
    for (const QString &name : std::as_const(names))
        keyed.emplace_back(name.normalized(QString::NormalizationForm_C).toUcs4(), name);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList sorted;
    sorted.reserve(names.size());
    for (auto &pair : keyed)
        sorted.append(std::move(pair.second));
    return sorted;
}

void walk(Walk &state, const QString &path)
{
    state.token->throwIfCancelled();
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return; // missing or a dangling link: nothing to pack
    const bool isDir = S_ISDIR(st.st_mode);
    ArchiveEntryPlan plan;
    plan.sourcePath = path;
    plan.archivePath = ArchiveSourcePlanner::relativeArchivePath(path, state.basePath, isDir);
    plan.isDirectory = isDir;
    plan.modifiedDate = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    plan.size = isDir ? 0 : qint64(st.st_size);
    if (!isDir) {
        state.plans->append(std::move(plan));
        return;
    }
    const FolderId id{st.st_dev, st.st_ino};
    if (state.ancestors.count(id))
        return; // a link back up the tree: following it would never end
    state.plans->append(std::move(plan));
    state.ancestors.insert(id);
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const QString &child : listChildren(path))
        walk(state, prefix + child);
    state.ancestors.erase(id);
}

} // namespace

QString ArchiveSourcePlanner::relativeArchivePath(const QString &itemPath, const QString &basePath, bool isDirectory)
{
    QString base = QDir::cleanPath(basePath);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString item = QDir::cleanPath(itemPath);
    QString member = item.startsWith(base) ? item.mid(base.size()) : item;
    if (isDirectory && !member.endsWith(QLatin1Char('/')))
        member += QLatin1Char('/');
    return member;
}

QList<ArchiveEntryPlan> ArchiveSourcePlanner::buildEntries(const QList<QUrl> &sources, const CancellationToken &token)
{
    QList<ArchiveEntryPlan> plans;
    for (const QUrl &source : sources) {
        const QString path = QDir::cleanPath(FileOps::localPath(source));
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        Walk state{slash <= 0 ? QStringLiteral("/") : path.left(slash), &plans, {}, &token};
        walk(state, path);
    }
    return plans;
}

} // namespace Pelk
