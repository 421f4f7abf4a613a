#include "SearchCommand.h"

#include "SearchChips.h"
#include "SearchSheet.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Platform/ChordText.h"
#include "Platform/FileNameCodec.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace Pelk::SearchCommand {

QKeySequence key()
{
    return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_F);
}

QString chordText()
{
    return ChordText::chord(1 | 2, QStringLiteral("F")); // command (Ctrl) and shift
}

namespace {

// What the folder scope is called when it is not the active pane's folder: "Home" for the home
// folder, else the folder's name.
QString folderTitle(const QUrl &folder)
{
    const QString path = FileNameCodec::display(QDir::cleanPath(FileNameCodec::localPath(folder)));
    if (path == QDir::cleanPath(QDir::homePath()))
        return QStringLiteral("Home");
    const QString name = path.section(QLatin1Char('/'), -1);
    return name.isEmpty() ? path : name;
}

bool isActiveFolder(const AppState *app, const QUrl &folder)
{
    const PaneState *pane = app ? app->activePane() : nullptr;
    const TabState *tab = pane ? pane->activeTab() : nullptr;
    // Two folders whose names are not UTF-8 but look alike are two folders: compared by bytes.
    return tab && tab->url().isLocalFile() == folder.isLocalFile()
        && QDir::cleanPath(FileNameCodec::localPath(tab->url())) == QDir::cleanPath(FileNameCodec::localPath(folder));
}

} // namespace

bool requestSearch(const AppState *app, SheetState &sheets)
{
    const PaneState *pane = app ? app->activePane() : nullptr;
    const TabState *tab = pane ? pane->activeTab() : nullptr;
    if (!tab || tab->remoteSession() || !tab->url().isLocalFile())
        return false;
    sheets.setSearchScopeURL(tab->url());
    return true;
}

QAction *install(QWidget *window, AppState *app, SheetHost &host, SheetState &sheets)
{
    QPointer<AppState> owner(app);
    host.setFactory(QStringLiteral("searchScopeURL"), [&sheets, owner](const QVariant &value, QWidget *parent) -> QDialog * {
        auto *sheet = new SearchSheet(value.toUrl(), parent);
        // A search of another folder than the active pane's (a tag's, over the home folder; one
        // asked for by the launcher or a link) names that folder where "This Folder" would be
        // wrong.
        if (!isActiveFolder(owner.data(), value.toUrl()))
            sheet->scopePicker()->segment(int(SearchSheet::ScopeChoice::currentFolder))->setText(folderTitle(value.toUrl()));
        // A search asked for from outside (the URL scheme) brings its text along.
        sheet->queryField()->setText(sheets.searchQuery());
        sheets.setSearchQuery(QString());
        // A search asked for by a tag (the sidebar's tags) filters by it and runs at once.
        const QString tag = sheets.searchTag();
        sheets.setSearchTag(QString());
        if (!tag.isEmpty()) {
            sheet->tagField()->setText(tag);
            sheet->run();
        }
        return sheet;
    });
    auto *action = new QAction(QStringLiteral("Search\u2026"), window);
    action->setShortcut(key());
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, action, [owner, &sheets] { requestSearch(owner.data(), sheets); });
    window->addAction(action);
    return action;
}

} // namespace Pelk::SearchCommand
