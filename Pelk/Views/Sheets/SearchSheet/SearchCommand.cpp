#include "SearchCommand.h"

#include "SearchSheet.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/Sheets/SheetHost.h"
#include "Views/Sheets/SheetState.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace Pelk::SearchCommand {

QKeySequence key()
{
    return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_F);
}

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
    host.setFactory(QStringLiteral("searchScopeURL"), [&sheets](const QVariant &value, QWidget *parent) -> QDialog * {
        auto *sheet = new SearchSheet(value.toUrl(), parent);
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
    QPointer<AppState> owner(app);
    auto *action = new QAction(QStringLiteral("Search\u2026"), window);
    action->setShortcut(key());
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, action, [owner, &sheets] { requestSearch(owner.data(), sheets); });
    window->addAction(action);
    return action;
}

} // namespace Pelk::SearchCommand
