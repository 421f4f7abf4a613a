#pragma once

#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace Pelk {

class AppState;
class CollapsibleSection;
class FavoritesStore;
class PreferencesStore;
class ConnectionStore;
class RepoDiscovery;
class SmartFolderStore;
class TagsBrowser;
class SheetState;

// The window's sidebar: its sections in one scrolling column, in the order of
// "sidebarSectionOrder" (read as the settings window reads it), each shown while its
// "sidebarShow…" switch is on; with "simpleSidebar" only the favourites show. With
// "sidebarShowCounts" each title has its row count beside it. Every change of these
// preferences applies at once.
class SidebarView : public QScrollArea
{
    Q_OBJECT
public:
    // The section ids of the order preference, in their default order.
    static QStringList sectionIDs();
    // The order preference read as the settings window reads it: pieces trimmed of blanks and
    // tabs, each known id once in the order first named, then the missing ones in default order.
    static QStringList hydrateOrder(const QString &stored);

    // The application's stores; the tags browser is the sidebar's own, over a tag service of
    // its own.
    struct Stores
    {
        FavoritesStore &favorites;
        RepoDiscovery &repos;
        ConnectionStore &connections;
        SmartFolderStore &smartFolders;
    };
    SidebarView(AppState *app, SheetState &sheets, const Stores &stores, QWidget *parent = nullptr);
    ~SidebarView() override;

    // The section of an id, made or not yet shown.
    CollapsibleSection *section(const QString &id) const;
    // The ids of the sections shown, top to bottom.
    QStringList shownSections() const;

private:
    void applyPreferences();

    QPointer<AppState> m_app;
    PreferencesStore &m_preferences;
    QVBoxLayout *m_column;
    TagsBrowser *m_tags;
    QHash<QString, CollapsibleSection *> m_sections;
};

} // namespace Pelk
