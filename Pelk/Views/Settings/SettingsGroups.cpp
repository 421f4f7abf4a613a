/*
 * Holds the table that describes the settings window: the tabs, and for each group its tab, header
 * and a function that makes its pane. Building the table creates no pane; that happens when
 * makePane is called, and each call makes a new one. Most panes are handed shared stores, and some
 * also take the settings context. They are created without a parent, so the caller has to give
 * them one or delete them.
 */
#include "SettingsGroups.h"

#include "AISettingsView.h"
#include "AboutSettingsView.h"
#include "AppearanceSettingsView.h"
#include "FileOperationsSettingsView.h"
#include "GeneralSettingsView.h"
#include "PrivacySettingsView.h"
#include "SearchSettingsView.h"
#include "ShortcutsSettings.h"
#include "SidebarSettingsView.h"
#include "ToolsIntegrationSettingsView.h"
#include "UpdatesSettingsView.h"

#include "Views/Connections/CloudDrivesSettingsView.h"
#include "Models/AI/AIPreferences.h"
#include "Models/Connections/Discovery/AWSProfileDiscovery.h"
#include "Models/Permissions/BookmarkStore.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Models/Updates/UpdateManager.h"


namespace Pelk::SettingsGroups {

// The order of this list is the order of the tabs. A new SettingsTab value has to be added here by
// hand as well as in the two switches below.
QList<SettingsTab> tabs()
{
    return {SettingsTab::basics, SettingsTab::filesAndTools, SettingsTab::power, SettingsTab::about};
}

QString tabTitle(SettingsTab tab)
{
    // There is no default label, so a compiler that checks enum switches can point out a missing
    // case. The return after the switch gives an empty title for a value outside the enum.
    switch (tab) {
    case SettingsTab::basics: return QStringLiteral("Basics");
    case SettingsTab::filesAndTools: return QStringLiteral("Files & Tools");
    case SettingsTab::power: return QStringLiteral("Power");
    case SettingsTab::about: return QStringLiteral("About");
    }
    return {};
}

QString tabSymbol(SettingsTab tab)
{
    // Follows the same pattern as tabTitle: one case for each tab, and an empty name for anything
    // else.
    switch (tab) {
    case SettingsTab::basics: return QStringLiteral("person.crop.circle");
    case SettingsTab::filesAndTools: return QStringLiteral("wrench.and.screwdriver");
    case SettingsTab::power: return QStringLiteral("bolt");
    case SettingsTab::about: return QStringLiteral("info.circle");
    }
    return {};
}

// The table is built anew on each call, so a caller may change its copy freely. Entries of one tab
// keep their order here: picking out filesAndTools gives File Operations, then Tools. The lambdas
// capture nothing; the context arrives as an argument, so the table can be built before a context
// exists.
QList<SettingsGroup> all()
{
    using Tab = SettingsTab;
    return {
        {Tab::basics, QStringLiteral("General"), QStringLiteral("gearshape"),
         [](const SettingsContext &context) -> QWidget * { return new GeneralSettingsView(context); }},
        {Tab::basics, QStringLiteral("Appearance"), QStringLiteral("paintpalette"),
         [](const SettingsContext &) -> QWidget * { return new AppearanceSettingsView(PreferencesStore::shared()); }},
        {Tab::filesAndTools, QStringLiteral("File Operations"), QStringLiteral("arrow.up.arrow.down.circle"),
         [](const SettingsContext &) -> QWidget * { return new FileOperationsSettingsView(PreferencesStore::shared()); }},
        {Tab::filesAndTools, QStringLiteral("Tools"), QStringLiteral("wrench.and.screwdriver"),
         [](const SettingsContext &context) -> QWidget * {
             return new ToolsIntegrationSettingsView(PreferencesStore::shared(), context);
         }},
        {Tab::power, QStringLiteral("Sidebar"), QStringLiteral("sidebar.left"),
         [](const SettingsContext &) -> QWidget * { return new SidebarSettingsView(PreferencesStore::shared()); }},
        {Tab::power, QStringLiteral("Search"), QStringLiteral("magnifyingglass"),
         [](const SettingsContext &) -> QWidget * { return new SearchSettingsView(PreferencesStore::shared()); }},
        {Tab::power, QStringLiteral("Shortcuts"), QStringLiteral("keyboard"),
         [](const SettingsContext &) -> QWidget * { return new ShortcutsSettings(ShortcutStore::shared()); }},
        {Tab::power, QStringLiteral("Cloud Drives"), QStringLiteral("icloud"),
         [](const SettingsContext &) -> QWidget * { return new CloudDrivesSettingsView; }},
        {Tab::power, QStringLiteral("AI"), QStringLiteral("sparkles"),
         [](const SettingsContext &) -> QWidget * {
             // This pane is given AIPreferences rather than PreferencesStore, together with the
             // AWS profile discovery.
             return new AISettingsView(AIPreferences::shared(), AWSProfileDiscovery::shared());
         }},
        {Tab::about, QStringLiteral("Privacy"), QStringLiteral("hand.raised"),
         [](const SettingsContext &context) -> QWidget * {
             // Besides the preferences this pane gets the bookmark store and the context.
             return new PrivacySettingsView(PreferencesStore::shared(), BookmarkStore::shared(),
                                            context);
         }},
        {Tab::about, QStringLiteral("Updates"), QStringLiteral("arrow.down.circle"),
         [](const SettingsContext &) -> QWidget * {
             return new UpdatesSettingsView(PreferencesStore::shared(), UpdateManager::shared());
         }},
        {Tab::about, QStringLiteral("About"), QStringLiteral("info.circle"),
         [](const SettingsContext &) -> QWidget * { return new AboutSettingsView; }},
    };
}

// Reads the pane's own default list, so the providers and their blurbs are kept in one place.
// Order is preserved, and an empty list gives an empty result.
QList<std::pair<ConnectionKind, QString>> cloudDriveProviders()
{
    QList<std::pair<ConnectionKind, QString>> providers;
    // The kind and blurb are copied into the result, which therefore does not depend on the
    // provider list after the loop.
    for (const CloudDrivesSettingsView::Provider &provider : CloudDrivesSettingsView::defaultProviders())
        providers.append({provider.kind, provider.blurb});
    return providers;
}

} // namespace Pelk::SettingsGroups
