#include "UnreadPreferences.h"

namespace Pelk::UnreadPreferences {

const QStringList &properties()
{
    // The three that promise safety first: their switches say it most plainly.
    static const QStringList all{
        QStringLiteral("confirmBeforeDeleting"),
        QStringLiteral("emptyTrashSecurely"),
        QStringLiteral("verifyAfterCopy"),
        // General
        QStringLiteral("defaultMode"),
        QStringLiteral("defaultSort"),
        QStringLiteral("launchFolder"),
        QStringLiteral("launchFolderCustomPath"),
        QStringLiteral("showFileExtensions"),
        QStringLiteral("showExtensionsMode"),
        QStringLiteral("calculateFolderSizes"),
        QStringLiteral("defaultTextEncoding"),
        QStringLiteral("confirmCrossVolumeMove"),
        // Appearance
        QStringLiteral("rowLineSpacing"),
        QStringLiteral("sidebarStyle"),
        QStringLiteral("folderIconStyle"),
        QStringLiteral("colorCodeGitStatus"),
        QStringLiteral("highlightActivePane"),
        QStringLiteral("showInspectorByDefault"),
        QStringLiteral("showQueueStrip"),
        QStringLiteral("showStatusBar"),
        QStringLiteral("windowOpacity"),
        // File Operations
        QStringLiteral("conflictPolicy"),
        QStringLiteral("parallelTransferCount"),
        QStringLiteral("bandwidthLimit"),
        QStringLiteral("alwaysQueueCopy"),
        QStringLiteral("autoResumeTransfers"),
        QStringLiteral("defaultArchiveFormat"),
        QStringLiteral("zipCompressionLevel"),
        QStringLiteral("encryptArchivesByDefault"),
        // Tools
        QStringLiteral("editorChoice"),
        QStringLiteral("editorCustomPath"),
        QStringLiteral("terminalChoice"),
        QStringLiteral("terminalCustomPath"),
        QStringLiteral("mergeToolChoice"),
        QStringLiteral("mergeToolCustomPath"),
        QStringLiteral("imageViewerChoice"),
        QStringLiteral("imageViewerCustomPath"),
        QStringLiteral("openWithCommonApps"),
        QStringLiteral("templatesFolderPath"),
        // Search
        QStringLiteral("useSpotlight"),
        QStringLiteral("searchContent"),
        QStringLiteral("maxResultCount"),
        QStringLiteral("searchScope"),
        // Privacy, Updates
        QStringLiteral("crashReportingEnabled"),
        QStringLiteral("updateChannel"),
    };
    return all;
}

bool contains(const QString &property)
{
    return properties().contains(property);
}

const QStringList &unwrittenHistoryKeys()
{
    static const QStringList all{QStringLiteral("commandPaletteHistory"), QStringLiteral("searchHistory"),
                                 QStringLiteral("fsCache")};
    return all;
}

} // namespace Pelk::UnreadPreferences
