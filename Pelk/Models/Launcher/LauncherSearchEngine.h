#pragma once

#include "LauncherDesktop.h"

#include "Launcher/LauncherRanker.h"
#include "Launcher/LauncherResult.h"

#include "Git/Discovery/DiscoveredRepo.h"
#include "Models/Connections/Connection.h"
#include "Models/Sidebar/FavoritesStore.h"
#include "Search/SmartFolder.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Pelk {

// Turns the launcher's text and a snapshot of the user's items into one ranked list of rows.
// rankCached() works from memory only (calculator, web, clipboard texts, recent folders,
// favourites, smart folders, repositories, connections, commands, applications) and runs on
// every keystroke; search() adds file hits from the metadata index, waiting at most its time
// limit for them. Main thread. The engine reads no store: the launcher hands it a snapshot
// with setInputs(), which also prepares every text for the ranker once, so a keystroke only
// compares.
class LauncherSearchEngine
{
public:
    // An application from its desktop entry; started by its id.
    struct InstalledApp
    {
        QString name;
        QString desktopId;

        friend bool operator==(const InstalledApp &, const InstalledApp &) = default;
    };

    struct Inputs
    {
        QList<Favorite> favorites;
        QList<SmartFolder> smartFolders;
        QList<Connection> connections;
        QList<DiscoveredRepo> repos;
        QList<QUrl> recents;            // newest first
        QList<LauncherCommand> commands;
        QList<InstalledApp> apps;
        QStringList clipboardTexts;     // newest first
        QStringList clipboardKeys;      // each text's entry id, in the same order (may be empty)
        bool windowIsOpen = false;      // else only commands that are safe without a window
    };

    // Where file hits come from: the home folder and the system's index unless told otherwise.
    struct FileSearch
    {
        QStringList scopes;        // empty: the home folder
        QString locateDatabase;    // empty: the system's
        int maxResults = 12;
        int timeLimitMs = 200;
    };

    LauncherSearchEngine();
    // desktop: what the application and file rows ask of the desktop (none: they do nothing).
    explicit LauncherSearchEngine(FileSearch files, LauncherDesktop desktop = {});

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    // Every source but files, in the launcher order.
    QList<LauncherResult> rankCached(const QString &query) const;
    // The rows of rankCached() and the file hits, in the launcher order. Nothing of the engine
    // is used after the call returns its task, so the engine may go while the task waits.
    QCoro::Task<QList<LauncherResult>> search(const QString &query) const;

    // The name pattern of a file search: the text inside "*…*", its own wildcard characters
    // matching only themselves.
    static QString fileNameGlob(const QString &text);
    // Whether a file's name could hold the text at all (no name is longer than NAME_MAX
    // bytes): a longer text asks for no file hits, and nothing is compiled or run for it.
    static bool fitsAFileName(const QString &text);

private:
    struct NamedPath
    {
        LauncherRanker::Text name;
        LauncherRanker::Text path;
    };

    static QCoro::Task<QList<LauncherResult>> withFiles(QList<LauncherResult> rows, QString query, FileSearch files,
                                                        std::function<void(const QUrl &)> reveal);

    FileSearch m_files;
    LauncherDesktop m_desktop;
    Inputs m_inputs;
    QList<NamedPath> m_recents;
    QList<NamedPath> m_favorites;
    QList<LauncherRanker::Text> m_smartFolders;
    QList<NamedPath> m_repos;
    QList<LauncherRanker::Text> m_connections;
    QList<NamedPath> m_commands; // title and subtitle
    QList<LauncherRanker::Text> m_apps;
    QList<LauncherRanker::Text> m_clipboard;
};

} // namespace Pelk
