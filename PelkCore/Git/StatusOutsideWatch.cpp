/*
 * Reduces a list of files to folders that exist and the names to listen for in them, then keeps
 * one watcher over those folders. The disk is read while the places are found; the constructor
 * works from the finished result and starts the watcher itself. When no folder was found there is
 * no watcher, and the callback is never called.
 */
#include "StatusOutsideWatch.h"

#include "GitService.h"
#include "StatusWatchScope.h"
#include "Filesystem/FilesystemWatcher.h"
#include "Platform/FileNameCodec.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace Pelk {

namespace {

bool isFolder(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isLink(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

void addOnce(QList<QByteArray> &list, const QByteArray &item)
{
    if (!list.contains(item))
        list << item;
}

// The file's folder, or the nearest one on its way that exists, and the name there that leads
// to the file.
void addPlace(StatusOutsideWatch::Places &places, const QByteArray &file)
{
    QByteArray name = file.mid(file.lastIndexOf('/') + 1);
    QByteArray folder = file.left(file.lastIndexOf('/'));
    // With /home/u/.config missing, /home/u/.config/git/ignore ends as folder /home/u and name
    // .config, so the making of .config is heard.
    while (!folder.isEmpty() && !isFolder(folder)) {
        name = folder.mid(folder.lastIndexOf('/') + 1);
        folder = folder.left(folder.lastIndexOf('/'));
    }
    // Cutting at the leading slash leaves nothing, as for /etc, whose folder is the root.
    if (folder.isEmpty())
        folder = "/";
    if (name.isEmpty())
        return;
    if (!places.folders.contains(folder)) {
        places.folders << folder;
        // One folder that is not local makes the whole answer false for good.
        places.local = places.local && StatusWatchScope::isOnLocalFileSystem(folder);
    }
    addOnce(places.names, name);
}

} // namespace

StatusOutsideWatch::Places StatusOutsideWatch::find(const GitService &service, const QUrl &root)
{
    return placesOf(service.outsideStatusFilesSync(root));
}

StatusOutsideWatch::Places StatusOutsideWatch::placesOf(const QList<QByteArray> &files)
{
    Places places;
    for (const QByteArray &file : files) {
        if (!file.startsWith('/'))
            continue;
        addPlace(places, file);
        // A link that leads nowhere fails in realpath and keeps only its own place.
        if (isLink(file)) {
            char resolved[PATH_MAX];
            if (::realpath(file.constData(), resolved))
                addPlace(places, QByteArray(resolved));
        }
    }
    return places;
}

StatusOutsideWatch::StatusOutsideWatch(const Places &places, std::function<void()> onChange)
    : m_local(places.local)
{
    if (places.folders.isEmpty())
        return;
    QList<QUrl> folders;
    for (const QByteArray &folder : places.folders)
        folders << FileNameCodec::fileUrl(FileNameCodec::decode(folder));
    // The names are held by the filter itself, since places may be gone when events arrive. They
    // count in every watched folder, so a namesake elsewhere merely causes an extra call.
    const auto relevant = [names = places.names](QByteArrayView name, bool) {
        return std::any_of(names.cbegin(), names.cend(), [name](const QByteArray &counted) { return counted == name; });
    };
    m_watcher = std::make_unique<FilesystemWatcher>(std::move(folders), std::move(onChange), InotifyHub::Share::repositories, relevant);
    m_watcher->start();
}

// Defined here, where FilesystemWatcher is a complete type, as unique_ptr needs to delete it.
StatusOutsideWatch::~StatusOutsideWatch() = default;

bool StatusOutsideWatch::hearsEverything() const
{
    return m_local && (!m_watcher || m_watcher->coverage() == InotifyHub::Coverage::Full);
}

} // namespace Pelk
