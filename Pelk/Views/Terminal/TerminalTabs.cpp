/*
 * Edits the list of terminal sessions held by a SheetState, and the id of the active one; no state
 * is kept here. An edit that adds or removes a tab changes a copy of the list, hands the copy back
 * through setTerminalTabs and sets the active id where it has to move. Tabs are found by id
 * through indexOf, and an edit given an id that is not in the list leaves the state as it was. The
 * functions at the end only read: they report foreground programs and work out the name a tab
 * shows.
 */
#include "TerminalTabs.h"

#include "Models/Terminal/TerminalSession.h"
#include "Platform/FileNameCodec.h"
#include "Models/AppState/SheetState.h"

namespace Pelk::TerminalTabs {

namespace {

using Tabs = QList<QSharedPointer<TerminalSession>>;

qsizetype indexOf(const Tabs &tabs, const QUuid &id)
{
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i)->id() == id)
            return i;
    }
    return -1;
}

} // namespace

QSharedPointer<TerminalSession> startSession(const QUrl &folder)
{
    QSharedPointer<TerminalSession> session(new TerminalSession, &QObject::deleteLater);
    session->start(folder);
    return session;
}

TerminalSession *activeSession(const SheetState &sheets)
{
    const Tabs &tabs = sheets.terminalTabs();
    // A null id stands for the first tab, but an id that matches no tab gives null rather than
    // falling back to the first.
    if (sheets.activeTerminalID().isNull())
        return tabs.isEmpty() ? nullptr : tabs.first().data();
    const qsizetype at = indexOf(tabs, sheets.activeTerminalID());
    return at < 0 ? nullptr : tabs.at(at).data();
}

QUrl folderForNewTab(const SheetState &sheets, const QUrl &fallback)
{
    const TerminalSession *active = activeSession(sheets);
    return active ? active->cwd() : fallback;
}

void ensureAtLeastOneTab(SheetState &sheets, const QUrl &workingDirectory)
{
    if (sheets.terminalTabs().isEmpty()) {
        addTab(sheets, workingDirectory);
        return;
    }
    if (sheets.activeTerminalID().isNull())
        sheets.setActiveTerminalID(sheets.terminalTabs().first()->id());
}

void addTab(SheetState &sheets, const QUrl &workingDirectory)
{
    // The folder is read before the new session joins the list, so it comes from the tab active
    // until now; workingDirectory counts only when there is no active session.
    const QSharedPointer<TerminalSession> session = startSession(folderForNewTab(sheets, workingDirectory));
    Tabs tabs = sheets.terminalTabs();
    tabs.append(session);
    // The list goes in before the id: the other way round, activeSession would find no match and
    // return null in between.
    sheets.setTerminalTabs(tabs);
    sheets.setActiveTerminalID(session->id());
}

bool closeTab(SheetState &sheets, const QUuid &id)
{
    Tabs tabs = sheets.terminalTabs();
    const qsizetype at = indexOf(tabs, id);
    if (at < 0)
        return false;
    // This pointer holds the session until the function returns, so it outlives its removal from
    // the list.
    const QSharedPointer<TerminalSession> closed = tabs.takeAt(at);
    closed->stop();
    sheets.setTerminalTabs(tabs);
    // With the tab taken out, position at holds its right-hand neighbour: closing B in A, B, C
    // leaves A, C and picks C at 1. Closing C leaves two tabs, so 2 is past the end and the last
    // one, B, is picked. Closing a tab that is not active leaves the active id alone.
    if (sheets.activeTerminalID() == id) {
        if (at < tabs.size())
            sheets.setActiveTerminalID(tabs.at(at)->id());
        else if (!tabs.isEmpty())
            sheets.setActiveTerminalID(tabs.last()->id());
        else
            sheets.setActiveTerminalID(QUuid());
    }
    return tabs.isEmpty();
}

void closeOthers(SheetState &sheets, const QUuid &id)
{
    const Tabs tabs = sheets.terminalTabs();
    const qsizetype at = indexOf(tabs, id);
    if (at < 0)
        return;
    for (const QSharedPointer<TerminalSession> &tab : tabs) {
        if (tab->id() != id)
            tab->stop();
    }
    // The id is set while the full list is still in place; both lists contain that tab, so the id
    // matches a tab throughout.
    sheets.setActiveTerminalID(id);
    sheets.setTerminalTabs({tabs.at(at)});
}

void duplicateTab(SheetState &sheets, const QUuid &id)
{
    Tabs tabs = sheets.terminalTabs();
    const qsizetype at = indexOf(tabs, id);
    if (at < 0)
        return;
    const QSharedPointer<TerminalSession> copy = startSession(tabs.at(at)->cwd());
    tabs.insert(at + 1, copy);
    sheets.setTerminalTabs(tabs);
    sheets.setActiveTerminalID(copy->id());
}

void jumpRelative(SheetState &sheets, int step)
{
    const Tabs &tabs = sheets.terminalTabs();
    const qsizetype count = tabs.size();
    const qsizetype at = sheets.activeTerminalID().isNull() ? -1 : indexOf(tabs, sheets.activeTerminalID());
    // An empty list must stop here, since the next step takes a remainder by count.
    if (count == 0 || at < 0)
        return;
    // In C++ the remainder of a negative number is negative or zero, so count is added and the
    // remainder taken again. With 3 tabs, going -1 from position 0 gives -1, then 2, the last tab.
    const qsizetype target = ((at + step) % count + count) % count;
    sheets.setActiveTerminalID(tabs.at(target)->id());
}

void jumpToIndex(SheetState &sheets, int index)
{
    const Tabs &tabs = sheets.terminalTabs();
    if (index >= 0 && index < tabs.size())
        sheets.setActiveTerminalID(tabs.at(index)->id());
}

QStringList runningPrograms(const SheetState &sheets, const QUuid &except)
{
    QStringList running;
    for (const QSharedPointer<TerminalSession> &tab : sheets.terminalTabs()) {
        if (tab->id() == except)
            continue;
        const QString program = tab->foregroundProgram();
        // Tabs with no foreground program add nothing, so the result can be shorter than the tab
        // list; two tabs running the same program give two entries.
        if (!program.isEmpty())
            running.append(program);
    }
    return running;
}

QString runningProgram(const SheetState &sheets, const QUuid &id)
{
    const Tabs &tabs = sheets.terminalTabs();
    const qsizetype at = indexOf(tabs, id);
    return at < 0 ? QString() : tabs.at(at)->foregroundProgram();
}

QString folderName(const QUrl &folder)
{
    const QString path = folder.isLocalFile() ? FileNameCodec::localPath(folder) : folder.path();
    QString trimmed = path;
    // At least one character stays, so "/" survives. "/srv/data/" becomes "/srv/data", whose last
    // slash is at 4, and the name is "data".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    // The root is kept whole, because the text after its only slash is empty.
    const QString name = slash < 0 || trimmed == QLatin1String("/") ? trimmed : trimmed.mid(slash + 1);
    return FileNameCodec::display(name);
}

QString shownName(const TerminalSession &session)
{
    return session.displayName().isEmpty() ? folderName(session.cwd()) : session.displayName();
}

} // namespace Pelk::TerminalTabs
