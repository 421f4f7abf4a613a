#pragma once

#include "PreferenceChoices.h"

#include <QString>

// Every user preference, once: X(property, setter, "user-defaults key", type, default).
// The order is the declaration order, which is also the order in which resetAll() writes.
// Everything the store offers per preference (property, getter, setter, change signal, key,
// default, reset) is generated from this table.
#define PELK_PREFERENCES(X)                                                                                       \
    X(density, setDensity, "density", Pelk::Density, Pelk::Density::comfortable)                                  \
    X(theme, setTheme, "theme", Pelk::Theme, Pelk::Theme::system)                                                 \
    X(accent, setAccent, "accent", Pelk::AccentChoice, Pelk::AccentChoice::systemBlue)                            \
    X(defaultMode, setDefaultMode, "defaultMode", QString, QStringLiteral("simple"))                              \
    X(showHiddenFiles, setShowHiddenFiles, "showHidden", bool, false)                                             \
    X(showFileExtensions, setShowFileExtensions, "showExtensions", bool, true)                                    \
    X(crashReportingEnabled, setCrashReportingEnabled, "crashReportingEnabled", bool, false)                      \
    X(defaultSort, setDefaultSort, "defaultSort", Pelk::DefaultSortPref, Pelk::DefaultSortPref::name)             \
    X(defaultView, setDefaultView, "defaultView", Pelk::DefaultViewPref, Pelk::DefaultViewPref::list)             \
    X(launchFolder, setLaunchFolder, "launchFolder", Pelk::LaunchFolderPref, Pelk::LaunchFolderPref::home)        \
    X(launchFolderCustomPath, setLaunchFolderCustomPath, "launchFolderCustomPath", QString, QString())            \
    X(showExtensionsMode, setShowExtensionsMode, "showExtensionsMode", Pelk::ShowExtensionsPref,                  \
      Pelk::ShowExtensionsPref::always)                                                                           \
    X(calculateFolderSizes, setCalculateFolderSizes, "calculateFolderSizes", bool, false)                         \
    X(confirmBeforeDeleting, setConfirmBeforeDeleting, "confirmBeforeDeleting", bool, true)                       \
    X(confirmCrossVolumeMove, setConfirmCrossVolumeMove, "confirmCrossVolumeMove", bool, true)                    \
    X(emptyTrashSecurely, setEmptyTrashSecurely, "emptyTrashSecurely", bool, false)                               \
    X(defaultTextEncoding, setDefaultTextEncoding, "defaultTextEncoding", Pelk::TextEncodingPref,                 \
      Pelk::TextEncodingPref::utf8)                                                                               \
    X(sidebarStyle, setSidebarStyle, "sidebarStyle", Pelk::SidebarStylePref, Pelk::SidebarStylePref::translucent) \
    X(showInspectorByDefault, setShowInspectorByDefault, "showInspectorByDefault", bool, false)                   \
    X(showQueueStrip, setShowQueueStrip, "showQueueStrip", bool, true)                                            \
    X(showStatusBar, setShowStatusBar, "showStatusBar", bool, true)                                               \
    X(windowOpacity, setWindowOpacity, "windowOpacity", double, 1.0)                                              \
    X(rowLineSpacing, setRowLineSpacing, "rowLineSpacing", double, 0.0)                                           \
    X(folderIconStyle, setFolderIconStyle, "folderIconStyle", Pelk::FolderIconStylePref,                          \
      Pelk::FolderIconStylePref::system)                                                                          \
    X(colorCodeGitStatus, setColorCodeGitStatus, "colorCodeGitStatus", bool, true)                                \
    X(highlightActivePane, setHighlightActivePane, "highlightActivePane", bool, true)                             \
    X(animationSpeed, setAnimationSpeed, "animationSpeed", Pelk::AnimationSpeedPref, Pelk::AnimationSpeedPref::normal) \
    X(conflictPolicy, setConflictPolicy, "conflictPolicy", Pelk::ConflictPolicyPref, Pelk::ConflictPolicyPref::ask) \
    X(parallelTransferCount, setParallelTransferCount, "parallelTransferCount", qint64, 2)                        \
    X(bandwidthLimit, setBandwidthLimit, "bandwidthLimit", double, 0.0)                                           \
    X(alwaysQueueCopy, setAlwaysQueueCopy, "alwaysQueueCopy", bool, false)                                        \
    X(autoResumeTransfers, setAutoResumeTransfers, "autoResumeTransfers", bool, true)                             \
    X(verifyAfterCopy, setVerifyAfterCopy, "verifyAfterCopy", bool, false)                                        \
    X(defaultArchiveFormat, setDefaultArchiveFormat, "defaultArchiveFormat", Pelk::ArchiveFormatPref,             \
      Pelk::ArchiveFormatPref::zip)                                                                               \
    X(zipCompressionLevel, setZipCompressionLevel, "zipCompressionLevel", qint64, 6)                              \
    X(encryptArchivesByDefault, setEncryptArchivesByDefault, "encryptArchivesByDefault", bool, false)             \
    X(editorChoice, setEditorChoice, "editorChoice", Pelk::EditorChoice, Pelk::EditorChoice::autoDetect)          \
    X(editorCustomPath, setEditorCustomPath, "editorCustomPath", QString, QString())                              \
    X(terminalChoice, setTerminalChoice, "terminalChoice", Pelk::TerminalChoice, Pelk::TerminalChoice::terminal)  \
    X(terminalCustomPath, setTerminalCustomPath, "terminalCustomPath", QString, QString())                        \
    X(terminalOpenInExternalApp, setTerminalOpenInExternalApp, "terminal.openInExternalApp", bool, true)          \
    X(mergeToolChoice, setMergeToolChoice, "mergeToolChoice", Pelk::MergeToolChoice, Pelk::MergeToolChoice::fileMerge) \
    X(mergeToolCustomPath, setMergeToolCustomPath, "mergeToolCustomPath", QString, QString())                     \
    X(imageViewerChoice, setImageViewerChoice, "imageViewerChoice", Pelk::ImageViewerChoice,                      \
      Pelk::ImageViewerChoice::preview)                                                                           \
    X(imageViewerCustomPath, setImageViewerCustomPath, "imageViewerCustomPath", QString, QString())               \
    X(openWithCommonApps, setOpenWithCommonApps, "openWithCommonApps", QString, QString())                        \
    X(templatesFolderPath, setTemplatesFolderPath, "templatesFolderPath", QString, QString())                     \
    X(simpleSidebar, setSimpleSidebar, "simpleSidebar", bool, false)                                              \
    X(sidebarShowFavorites, setSidebarShowFavorites, "sidebarShowFavorites", bool, true)                          \
    X(sidebarShowSmartFolders, setSidebarShowSmartFolders, "sidebarShowSmartFolders", bool, true)                 \
    X(sidebarShowRepos, setSidebarShowRepos, "sidebarShowRepos", bool, true)                                      \
    X(sidebarShowTags, setSidebarShowTags, "sidebarShowTags", bool, true)                                         \
    X(sidebarShowRemotes, setSidebarShowRemotes, "sidebarShowRemotes", bool, true)                                \
    X(discoverAWSProfiles, setDiscoverAWSProfiles, "discoverAWSProfiles", bool, true)                             \
    X(discoverSSHHosts, setDiscoverSSHHosts, "discoverSSHHosts", bool, true)                                      \
    X(sidebarShowCounts, setSidebarShowCounts, "sidebarShowCounts", bool, true)                                   \
    X(sidebarSectionOrder, setSidebarSectionOrder, "sidebarSectionOrder", QString,                                \
      QStringLiteral("favorites,smartFolders,repos,tags,remotes"))                                                \
    X(repoDiscoveryRoots, setRepoDiscoveryRoots, "repoDiscoveryRoots", QString, QStringLiteral("~/"))             \
    X(repoDiscoveryDepth, setRepoDiscoveryDepth, "repoDiscoveryDepth", qint64, 3)                                 \
    X(repoDiscoverySkipList, setRepoDiscoverySkipList, "repoDiscoverySkipList", QString,                          \
      QStringLiteral("node_modules\nLibrary\n.Trash\nPods\nbuild\n.build\nDerivedData\n.cache\nvenv\n.venv\n"     \
                     "target\nMusic\nMovies\nPictures\nPhotos\nPublic"))                                          \
    X(repoDiscoveryAutoRefreshInterval, setRepoDiscoveryAutoRefreshInterval, "repoDiscoveryAutoRefreshInterval",  \
      qint64, 1800)                                                                                               \
    X(repoDiscoveryStatusRefreshInterval, setRepoDiscoveryStatusRefreshInterval,                                  \
      "repoDiscoveryStatusRefreshInterval", qint64, 60)                                                           \
    X(useSpotlight, setUseSpotlight, "useSpotlight", bool, true)                                                  \
    X(searchContent, setSearchContent, "searchContent", bool, false)                                              \
    X(maxResultCount, setMaxResultCount, "maxResultCount", Pelk::MaxResultPref, Pelk::MaxResultPref::twoHundred)  \
    X(searchScope, setSearchScope, "searchScope", Pelk::SearchScopePref, Pelk::SearchScopePref::currentFolder)    \
    X(searchExcludePatterns, setSearchExcludePatterns, "searchExcludePatterns", QString,                          \
      QStringLiteral(".git\nnode_modules\n.build\nDerivedData"))                                                  \
    X(recentPathsLimit, setRecentPathsLimit, "recentPathsLimit", qint64, 25)                                      \
    X(autoCheckUpdates, setAutoCheckUpdates, "autoCheckUpdates", bool, true)                                      \
    X(updateChannel, setUpdateChannel, "updateChannel", Pelk::UpdateChannelPref, Pelk::UpdateChannelPref::stable) \
    X(lastUpdateCheck, setLastUpdateCheck, "lastUpdateCheck", double, 0.0)                                  \
    X(updateFeedURL, setUpdateFeedURL, "updateFeedURL", QString, QString())
