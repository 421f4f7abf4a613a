/*
 * Holds the requests for sheets, toasts and alerts as observable fields, all generated from one
 * table that is expanded four times: into properties, accessors, change signals and members. A
 * caller sets a field, its setter emits the change, and SheetHost reads the field back through the
 * meta-object and writes the empty value when the sheet closes. Some fields, such as diffURL and
 * diffStaged, have no row in SheetHost's own table, so setting them alone brings up no sheet.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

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
    X(newFileFolder, setNewFileFolder, QUrl)                                                       \
    X(nfwsURLs, setNfwsURLs, QList<QUrl>)                                                          \
    X(symlinkSource, setSymlinkSource, QUrl)                                                       \
    X(symlinkPrefersHardLink, setSymlinkPrefersHardLink, bool)

// SheetHost finds these properties by name at run time, connects to their NOTIFY signal and clears
// them through WRITE. Renaming a field here without its string in SheetHost.cpp still compiles,
// but the lookup then fails.
#define PELK_SHEET_PROPERTY(name, setter, Type) Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)
// The getter returns a reference to the member, so a reference kept by the caller changes when the
// field is cleared; copy the value if it must outlast the request.
#define PELK_SHEET_ACCESSORS(name, setter, Type)                                                   \
    const Type &name() const { return m_##name; }                                                  \
    void setter(const Type &value);
// The signal carries no value, so a receiver reads the field when it runs. With a queued
// connection, a field set and cleared in the same turn is already empty by then, and no sheet
// comes up.
#define PELK_SHEET_SIGNAL(name, setter, Type) void name##Changed();
// The braces start a bool at false, where it would otherwise be indeterminate and the setter's
// comparison would read it. URLs, lists and texts start empty, so nothing is asked for at first.
#define PELK_SHEET_MEMBER(name, setter, Type) Type m_##name{};

// The one sheet state of the window. toastMessage is a message shown to the user as it is;
// comingSoonFeature names a feature that is not available yet ("Coming soon").
class SheetState : public QObject
{
    Q_OBJECT
    PELK_SHEET_FIELDS(PELK_SHEET_PROPERTY)
public:
    static SheetState &shared();
    using QObject::QObject;

    // Setter names are a column of their own because they drop the "is" of the flags:
    // isSyncPresented is written by setSyncPresented.
    PELK_SHEET_FIELDS(PELK_SHEET_ACCESSORS)

Q_SIGNALS:
    PELK_SHEET_FIELDS(PELK_SHEET_SIGNAL)

private:
    // Private, so that a change from outside has to pass through a setter and be announced.
    PELK_SHEET_FIELDS(PELK_SHEET_MEMBER)
};

#undef PELK_SHEET_PROPERTY
#undef PELK_SHEET_ACCESSORS
#undef PELK_SHEET_SIGNAL
#undef PELK_SHEET_MEMBER

} // namespace Pelk
