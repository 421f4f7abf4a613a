#pragma once

#include "Models/Terminal/TerminalSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

namespace Pelk {

// What each sheet or panel of the window is to show. Setting a field asks for its sheet; the
// window's sheet host presents it and clears the field when it closes. An empty URL, list or
// text means "absent". Columns: name, setter, type.
#define PELK_SHEET_FIELDS(X)                                                                       \
    X(quickLookURL, setQuickLookURL, QUrl)                                                         \
    X(bulkRenameURLs, setBulkRenameURLs, QList<QUrl>)                                              \
    X(archiveURLs, setArchiveURLs, QList<QUrl>)                                                    \
    X(permissionsURL, setPermissionsURL, QUrl)                                                     \
    X(searchScopeURL, setSearchScopeURL, QUrl)                                                     \
    X(searchQuery, setSearchQuery, QString)                                                        \
    X(searchTag, setSearchTag, QString)                                                            \
    X(duplicatesRoot, setDuplicatesRoot, QUrl)                                                     \
    X(sizesRoot, setSizesRoot, QUrl)                                                               \
    X(commitRepo, setCommitRepo, QUrl)                                                             \
    X(getInfoURL, setGetInfoURL, QUrl)                                                             \
    X(historyURL, setHistoryURL, QUrl)                                                             \
    X(diffURL, setDiffURL, QUrl)                                                                   \
    X(diffRepo, setDiffRepo, QUrl)                                                                 \
    X(diffStaged, setDiffStaged, bool)                                                             \
    X(blameURL, setBlameURL, QUrl)                                                                 \
    X(stagingRepo, setStagingRepo, QUrl)                                                           \
    X(stashRepo, setStashRepo, QUrl)                                                               \
    X(toastMessage, setToastMessage, QString)                                                      \
    X(comingSoonFeature, setComingSoonFeature, QString)                                            \
    X(isAddConnectionPresented, setAddConnectionPresented, bool)                                   \
    X(isClipboardHistoryPresented, setClipboardHistoryPresented, bool)                             \
    X(isSaveWorkspacePresented, setSaveWorkspacePresented, bool)                                   \
    X(isLoadWorkspacePresented, setLoadWorkspacePresented, bool)                                   \
    X(isSnippetsPresented, setSnippetsPresented, bool)                                             \
    X(isTrashHistoryPresented, setTrashHistoryPresented, bool)                                     \
    X(isSyncPresented, setSyncPresented, bool)                                                     \
    X(isSymlinkPresented, setSymlinkPresented, bool)                                               \
    X(isNewFromTemplatePresented, setNewFromTemplatePresented, bool)                               \
    X(isNewFilePresented, setNewFilePresented, bool)                                               \
    X(isNewFolderWithSelectionPresented, setNewFolderWithSelectionPresented, bool)                 \
    X(isGoToFolderPresented, setGoToFolderPresented, bool)                                         \
    X(isQueuePanelPresented, setQueuePanelPresented, bool)                                         \
    X(terminalVisible, setTerminalVisible, bool)                                                   \
    X(terminalTabs, setTerminalTabs, QList<QSharedPointer<Pelk::TerminalSession>>)                 \
    X(activeTerminalID, setActiveTerminalID, QUuid)                                                \
    X(openConnectionURL, setOpenConnectionURL, QUrl)                                               \
    X(branchPickerRepo, setBranchPickerRepo, QUrl)                                                 \
    X(syncLeft, setSyncLeft, QUrl)                                                                 \
    X(syncRight, setSyncRight, QUrl)                                                               \
    X(symlinkSource, setSymlinkSource, QUrl)                                                       \
    X(symlinkPrefersHardLink, setSymlinkPrefersHardLink, bool)                                     \
    X(newFileFolder, setNewFileFolder, QUrl)                                                       \
    X(nfwsURLs, setNfwsURLs, QList<QUrl>)

#define PELK_SHEET_PROPERTY(name, setter, Type) Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)
#define PELK_SHEET_ACCESSORS(name, setter, Type)                                                   \
    const Type &name() const { return m_##name; }                                                  \
    void setter(const Type &value);
#define PELK_SHEET_SIGNAL(name, setter, Type) void name##Changed();
#define PELK_SHEET_MEMBER(name, setter, Type) Type m_##name{};

// The sheet state of one main window. toastMessage is a message shown to the user as it is;
// comingSoonFeature names a feature that is not available yet ("Coming soon").
//
// Each main window has its own (two windows sharing one would both present every sheet).
// Views inside a window reach it through the window (SheetWindows::of, among the views); views
// and the shell outside any window (the tray, the launcher, hot keys) use shared(), which is
// the most recently active main window's state. A model acts only on the state it was handed (the URL scheme's target, the window
// command's own), so what it does after a wait lands in the window it began in.
// globalLauncherVisible alone is process-wide: every window's state reads and writes the one
// flag and announces its changes.
class SheetState : public QObject
{
    Q_OBJECT
    PELK_SHEET_FIELDS(PELK_SHEET_PROPERTY)
    Q_PROPERTY(bool globalLauncherVisible READ globalLauncherVisible WRITE setGlobalLauncherVisible NOTIFY
                   globalLauncherVisibleChanged)
public:
    // A state that holds the launcher flag itself: the process's own (made by the application's
    // services), which stands in for shared() while no main window exists, or a test's.
    explicit SheetState(QObject *parent = nullptr);
    // A main window's state; process is the process's own, whose flag it reads and writes.
    explicit SheetState(SheetState &process, QObject *parent = nullptr);
    ~SheetState() override;

    // For views and the shell; defined with the application's services.
    static SheetState &shared();

    PELK_SHEET_FIELDS(PELK_SHEET_ACCESSORS)

    bool globalLauncherVisible() const;
    void setGlobalLauncherVisible(bool visible);

    // Fields, in the order the table above declares them, with the launcher flag: what a fresh
    // window starts with.
    static QStringList fieldNames();

Q_SIGNALS:
    PELK_SHEET_FIELDS(PELK_SHEET_SIGNAL)
    void globalLauncherVisibleChanged();

private:
    SheetState *processState() const;

    QPointer<SheetState> m_process; // a window's: the process's own state; null in that one
    bool m_globalLauncherVisible = false; // the process's state only
    PELK_SHEET_FIELDS(PELK_SHEET_MEMBER)
};

#undef PELK_SHEET_PROPERTY
#undef PELK_SHEET_ACCESSORS
#undef PELK_SHEET_SIGNAL
#undef PELK_SHEET_MEMBER

} // namespace Pelk
