#pragma once

#include "Git/GitService.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Pelk {

class AppState;
class SheetState;

// The four-character codes by which the scripting verbs were first known: the suite's event
// class, the verbs and their parameter keywords. Kept as names only; the bus interfaces
// (ScriptingBus) call the verbs by method name.
namespace ScriptingCodes {
constexpr quint32 fourCharCode(const char (&code)[5])
{
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 | quint32(quint8(code[2])) << 8
        | quint32(quint8(code[3]));
}
constexpr quint32 pelkClass = fourCharCode("PlSu");
enum class Verb : quint32 {
    open = fourCharCode("open"),     // Open
    navigate = fourCharCode("navi"), // Navigate
    listSel = fourCharCode("lsel"),  // ListSelection
    newTab = fourCharCode("ntab"),   // NewTab
    setMode = fourCharCode("smod"),  // SetMode
    stage = fourCharCode("stag"),    // Stage
    commit = fourCharCode("cmit"),   // Commit
    search = fourCharCode("srch"),   // Search
};
constexpr quint32 directParameter = fourCharCode("----");
constexpr quint32 messageParameter = fourCharCode("PlMs"); // Commit's message
constexpr quint32 scopeParameter = fourCharCode("PlIn");   // Search's scope
constexpr quint32 locationParameter = fourCharCode("PlAt"); // NewTab's path
} // namespace ScriptingCodes

// What scripts and the desktop's shortcut tools may ask of the window: open a folder, read the
// selection, open a tab, switch the mode, stage, commit and search. The window verbs make an
// internal "pelk" URL (PelkURL) and hand it to URLSchemeActions::handle, each as a separate
// queued event, so a scripted request and the same URL behave alike; they run the automation
// actions whatever the automationActionsEnabled switch says, since that switch guards links
// from outside and this suite's callers were checked to be the user (ScriptingBus).
//
// Caller paths: a leading tilde is expanded, and a path that is then not absolute is refused
// (the verb answers false and sends nothing). Main thread only.
class ScriptingSuite : public QObject
{
    Q_OBJECT
public:
    // "Pelk: scripted commit": the message of a commit asked for without one.
    static QString defaultCommitMessage();

    // processSheets: the process's own sheet state, where the verbs' URLs present their sheets
    // while the model they act on has no window.
    explicit ScriptingSuite(SheetState &processSheets, QObject *parent = nullptr);

    // The window model the verbs act on and its window's sheet state (null: none), each held
    // weakly; a null model keeps the one held now.
    void install(AppState *app, SheetState *sheets);
    AppState *app() const;
    // The git service that stages and commits (GitService::shared() unless set).
    void setGitService(GitService service) { m_git = std::move(service); }
    GitService gitService() const;

    // The scripting verbs. An empty text stands for an absent optional parameter.
    bool open(const QString &path);                          // Open and Navigate
    bool newTab(const QString &path);                        // open there first, then a new tab
    bool setMode(const QString &name);                       // lower-cased, then an exact mode name
    bool search(const QString &query, const QString &scope); // the search sheet
    // The window's selected paths, sorted (a selection has no order of its own); empty without
    // a window model.
    QStringList selection() const;

    // The shortcut actions: false when the path forms no URL (or the mode name is not exact).
    bool openPath(const QString &path);
    bool navigateActivePane(const QString &path);
    bool switchMode(const QString &name);
    bool searchIn(const QString &query, const QString &scope);

    // Stages the item at path in its repository ("add" of the whole tree for the root, of the
    // folder or file alone otherwise, names taken literally); false when nothing is there, it
    // lies in no repository or git fails or runs out of time.
    static QCoro::Task<bool> stage(GitService git, QString path);
    // Commits what is staged in the repository around path, with message (or the default one
    // when it is empty); false when path lies in no repository or git fails (nothing staged,
    // a hook that refuses, the time limit).
    static QCoro::Task<bool> commit(GitService git, QString path, QString message);

    // The nearest folder from path up that holds a ".git" entry (a folder, or the file of a
    // linked work tree): from the folder itself, or from a file's folder. The path is cleaned
    // first; "/" is never a root. Reads the disk: call it off the main thread.
    static std::optional<QString> repositoryRoot(const QString &path);

private:
    // Hands url to the URL-scheme handler as a queued event on the main thread.
    void send(const std::optional<QUrl> &url);
    void deliver(const QUrl &url);

    QPointer<AppState> m_app;
    QPointer<SheetState> m_sheets;
    QPointer<SheetState> m_processSheets;
    std::optional<GitService> m_git;
};

} // namespace Pelk
