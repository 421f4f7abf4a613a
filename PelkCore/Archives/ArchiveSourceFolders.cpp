#include "ArchiveSourceFolders.h"

#include "ArchiveSourcePlanner.h"

#include <fcntl.h>

#include <algorithm>

namespace Pelk {

ArchiveSourcePlace::ArchiveSourcePlace(std::shared_ptr<const UniqueFd> folder, QByteArray name)
    : m_folder(std::move(folder)), m_name(std::move(name))
{
}

int ArchiveSourcePlace::folder() const
{
    return m_folder ? m_folder->get() : AT_FDCWD;
}

ArchiveSourcePlace ArchiveSourceFolders::placeOf(const ArchiveEntryPlan &plan)
{
    const QByteArray &path = plan.sourcePath;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0 || slash + 1 == path.size())
        return {nullptr, path};
    // The root's own files are named from "/": an empty folder path would name nothing.
    const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    const auto found = std::find_if(m_open.begin(), m_open.end(), [&folder](const auto &open) { return open.first == folder; });
    if (found != m_open.end()) {
        std::rotate(found, found + 1, m_open.end());
        return {m_open.back().second, name};
    }
    // The folder is reached as the whole path reached it, links on the way followed: only the
    // file's own name is held to O_NOFOLLOW, by its open.
    UniqueFd fd(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid())
        return {nullptr, path};
    if (m_open.size() == kKept)
        m_open.erase(m_open.begin());
    m_open.emplace_back(folder, std::make_shared<const UniqueFd>(std::move(fd)));
    return {m_open.back().second, name};
}

} // namespace Pelk
