#pragma once

#include <Platform/UniqueFd.h>

#include <QByteArray>

#include <memory>
#include <utility>
#include <vector>

namespace Pelk {

struct ArchiveEntryPlan;

// Where a planned file is opened from: its folder's descriptor and its name in it, or, when
// the folder could not be opened, its whole path (the open then fails or succeeds as it
// would have by that path). The folder stays open while a place holds it.
class ArchiveSourcePlace
{
public:
    ArchiveSourcePlace(std::shared_ptr<const UniqueFd> folder, QByteArray name);

    int folder() const;
    const QByteArray &name() const { return m_name; }

private:
    std::shared_ptr<const UniqueFd> m_folder;
    QByteArray m_name;
};

// The folders a writer reads its files from, the few used last kept open: a file opened
// relative to its folder is looked up by its name alone, where a whole path is walked from
// the root every time (a third of tar's work on a tree of small files). Planned files come
// folder by folder, a folder's files and subfolders interleaved, so a few suffice.
class ArchiveSourceFolders
{
public:
    ArchiveSourcePlace placeOf(const ArchiveEntryPlan &plan);

private:
    static constexpr size_t kKept = 8;
    // Most recently used last.
    std::vector<std::pair<QByteArray, std::shared_ptr<const UniqueFd>>> m_open;
};

} // namespace Pelk
