#include "QueueViews.h"

#include "FolderSyncSheet.h"
#include "QueuePanel.h"
#include "QueueStrip.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Queue/QueueTexts.h"
#include "Models/Queue/QueueViewModel.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include "Transfers/TransferQueue.h"

#include <QAction>
#include <QKeySequence>

namespace Pelk {

namespace {
const QString toggleCommand = QStringLiteral("toggleQueuePanel");
const QKeySequence toggleKey(Qt::CTRL | Qt::ALT | Qt::Key_Q);

// What the window says of jobs that ended without doing their work: why the failed ones
// failed (the first one's reason, and how many more), then which were skipped.
QString undoneText(const QList<TransferJob> &skipped, const QList<TransferJob> &failed)
{
    QStringList reasons;
    for (const TransferJob &job : failed)
        reasons << QueueTexts::failureReason(job);
    QStringList parts;
    if (!reasons.isEmpty())
        parts << AppState::failureMessage(reasons);
    if (!skipped.isEmpty())
        parts << QueueTexts::skippedMessage(skipped);
    return parts.join(QLatin1Char(' '));
}
} // namespace

QueueStrip *QueueViews::install(QWidget *window, AppState &app, SheetHost &host, ActionRegistry &actions)
{
    SheetState &sheets = host.sheets(); // the window's own, never another window's
    QueueViewModel &vm = QueueViewModel::shared();
    auto *strip = new QueueStrip(app, sheets, vm, PreferencesStore::shared(), window);

    // A job that failed, or that the queue's conflict policy skipped because its destination
    // exists (nothing asks): the strip and the active list say so, once.
    QObject::connect(&vm, &QueueViewModel::jobsEndedUndone, strip,
                     [&app, strip](const QList<TransferJob> &skipped, const QList<TransferJob> &failed) {
                         const QString text = undoneText(skipped, failed);
                         strip->showNotice(text);
                         Q_EMIT app.actionFailed(text);
                     });

    if (!actions.fixed(toggleCommand))
        actions.addFixed(toggleCommand, QStringLiteral("Transfer Queue"), toggleKey);
    actions.handle(toggleCommand, strip, [strip] { strip->togglePanel(); });

    host.setFactory(QStringLiteral("isQueuePanelPresented"), [&vm](const QVariant &, QWidget *parent) -> QDialog * {
        auto *panel = new QueuePanel(vm, parent);
        // The window's keys don't reach past a window-modal sheet: the chord closes it here.
        auto *close = new QAction(panel);
        close->setShortcut(toggleKey);
        QObject::connect(close, &QAction::triggered, panel, &QDialog::reject);
        panel->addAction(close);
        return panel;
    });
    // Clearing the flag from elsewhere closes the panel.
    QObject::connect(&sheets, &SheetState::isQueuePanelPresentedChanged, strip, [&sheets, &host] {
        if (!sheets.isQueuePanelPresented())
            if (auto *panel = qobject_cast<QueuePanel *>(host.currentSheet()))
                panel->reject();
    });
    // Folder Sync for the active tab's folder, as the command palette offers it.
    const QString syncCommand = QStringLiteral("folderSync");
    if (!actions.fixed(syncCommand))
        actions.addFixed(syncCommand, QStringLiteral("Folder Sync…"));
    actions.handle(syncCommand, strip, [&app, &sheets] {
        const TabState *tab = app.activePane() ? app.activePane()->activeTab() : nullptr;
        sheets.setSyncLeft(tab && tab->url().isLocalFile() ? tab->url() : QUrl());
        sheets.setSyncRight(QUrl());
        sheets.setSyncPresented(true);
    });
    host.setFactory(QStringLiteral("isSyncPresented"), [&sheets](const QVariant &, QWidget *parent) -> QDialog * {
        return new FolderSyncSheet(TransferQueue::shared(), sheets.syncLeft(), sheets.syncRight(), parent);
    });
    return strip;
}

} // namespace Pelk
