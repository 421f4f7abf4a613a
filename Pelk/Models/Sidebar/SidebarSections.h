#pragma once

#include <QList>
#include <QString>

namespace Pelk {

// One of the sidebar's five sections: the identifier written into "sidebarSectionOrder", the
// title shown and its symbol.
struct SidebarSection
{
    QString id;
    QString label;
    QString symbol;

    friend bool operator==(const SidebarSection &, const SidebarSection &) = default;
};

// The order of the sidebar's sections as the preferences keep it (PreferencesStore::
// sidebarSectionOrder, identifiers joined with ","): read by the settings pane that edits it
// and by the sidebar that follows it.
namespace SidebarSections {
// Favorites, Smart Folders, Repos, Tags, Remotes: the default order.
QList<SidebarSection> all();
// The sections in the stored order: the text is split at ",", each piece trimmed of spaces and
// tabs; a piece naming a section exactly (case included) places it the first time; unknown and
// repeated pieces are skipped; the sections not named follow in the default order.
QList<SidebarSection> ordered(const QString &stored);
// The identifiers joined with ",".
QString orderText(const QList<SidebarSection> &sections);
// The list with the rows at those offsets moved before the row at destination (a destination
// equal to the count appends them); moved rows keep their relative order.
QList<SidebarSection> moved(const QList<SidebarSection> &sections, const QList<int> &rows, int destination);
} // namespace SidebarSections

} // namespace Pelk
