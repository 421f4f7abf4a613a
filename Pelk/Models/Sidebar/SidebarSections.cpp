/*
 * Turns the stored order text into a full list of sections and back again. Whatever the text
 * holds, ordered() returns every section of all() exactly once, so a caller can edit that list
 * with moved() and store it through orderText() without losing a section.
 */
#include "SidebarSections.h"

#include "Platform/TextLists.h"

#include <QStringList>

#include <algorithm>

namespace Pelk::SidebarSections {

QList<SidebarSection> all()
{
    return {
        {QStringLiteral("favorites"), QStringLiteral("Favorites"), QStringLiteral("star")},
        {QStringLiteral("smartFolders"), QStringLiteral("Smart Folders"), QStringLiteral("folder.badge.gearshape")},
        {QStringLiteral("repos"), QStringLiteral("Repos"), QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {QStringLiteral("tags"), QStringLiteral("Tags"), QStringLiteral("tag")},
        {QStringLiteral("remotes"), QStringLiteral("Remotes"), QStringLiteral("network")},
    };
}

QList<SidebarSection> ordered(const QString &stored)
{
    const QList<SidebarSection> known = all();
    QList<SidebarSection> result;
    const auto listed = [&result](const QString &id) {
        return std::any_of(result.cbegin(), result.cend(), [&id](const SidebarSection &s) { return s.id == id; });
    };
    // For "tags,foo,tags,repos" this pass gives Tags, Repos; the next one appends Favorites, Smart
    // Folders, Remotes. An empty or outdated text therefore still shows all the sections.
    for (const QString &piece : TextLists::pieces(stored, QLatin1Char(','))) {
        for (const SidebarSection &section : known) {
            if (section.id == piece && !listed(piece))
                result.append(section);
        }
    }
    for (const SidebarSection &section : known) {
        if (!listed(section.id))
            result.append(section);
    }
    return result;
}

QString orderText(const QList<SidebarSection> &sections)
{
    QStringList ids;
    for (const SidebarSection &section : sections)
        ids << section.id;
    return ids.join(QLatin1Char(','));
}

// Moving row 0 of the default five to destination 3 puts Favorites between Repos and Tags. Rows
// outside the list match nothing and are ignored.
QList<SidebarSection> moved(const QList<SidebarSection> &sections, const QList<int> &rows, int destination)
{
    QList<int> picked = rows;
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    QList<SidebarSection> moving;
    QList<SidebarSection> staying;
    int insertAt = 0;
    for (int i = 0; i < sections.size(); ++i) {
        if (picked.contains(i)) {
            moving.append(sections.at(i));
            continue;
        }
        // Counts only staying rows before the destination, since the lifted ones no longer take up
        // a place.
        if (i < destination)
            ++insertAt;
        staying.append(sections.at(i));
    }
    for (int i = 0; i < moving.size(); ++i)
        staying.insert(insertAt + i, moving.at(i));
    return staying;
}

} // namespace Pelk::SidebarSections
