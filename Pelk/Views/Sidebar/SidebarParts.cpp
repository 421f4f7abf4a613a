/*
 * Small helpers the sidebar's sections share: building header buttons and menu entries, sending
 * the active tab to a folder, and moving data to the clipboard or out of a drop. They keep no
 * state of their own.
 */
#include "SidebarParts.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>

namespace Pelk::SidebarParts {

QToolButton *headerButton(const QString &symbol, const QString &tooltip, const QString &accessibleName,
                          const QString &accessibleDescription)
{
    // Made without a parent: whoever calls this has to place it in a layout or give it one. An
    // unknown symbol name leaves the button without an icon.
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(12, 12));
    if (const std::optional<PelkSymbol::Name> name = PelkSymbol::named(symbol))
        button->setIcon(PelkTokens::symbol(*name, PelkToken::secondary, 12));
    button->setToolTip(tooltip);
    button->setAccessibleName(accessibleName);
    button->setAccessibleDescription(accessibleDescription);
    button->setFixedSize(20, 20);
    return button;
}

void openInActiveTab(AppState *app, const QUrl &folder)
{
    PaneState *pane = app ? app->activePane() : nullptr;
    TabState *tab = pane ? pane->activeTab() : nullptr;
    if (!tab)
        return;
    // Navigation comes first, so that the paths are persisted after the tab has been sent to the
    // folder.
    tab->navigate(folder);
    app->persistPanePaths();
}

void copyText(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QList<QUrl> droppedFileURLs(const QMimeData *data)
{
    QList<QUrl> urls;
    if (!data || !data->hasUrls())
        return urls;
    for (const QUrl &url : data->urls()) {
        // Judged by the URL's scheme alone; the disk is not asked.
        if (url.isLocalFile())
            urls.append(url);
    }
    return urls;
}

void addEntry(QMenu *menu, const QString &label, std::function<void()> action)
{
    QAction *entry = menu->addAction(label);
    // With the menu as context, the connection ends when the menu is destroyed.
    QObject::connect(entry, &QAction::triggered, menu, std::move(action));
}

} // namespace Pelk::SidebarParts
