#pragma once

#include "LauncherKeyMonitor.h"

#include "Launcher/LauncherAIPlanner.h"
#include "Launcher/LauncherResult.h"
#include "Models/Launcher/LauncherSearchEngine.h"
#include "Search/SmartFolder.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

namespace Pelk {

class AISummariser;
class LauncherCoordinator;
class LauncherListModel;
class SymbolView;

// The launcher's content: a search field over the ranked rows, and a footer with key hints,
// the AI status and the number of rows.
//
// Every change of the text ranks at once from memory (rankCached) and then starts the full
// search with file hits; a newer change drops the older search's rows. The selection is kept
// across queries and only clamped to the rows there are. The rows' sources are the
// application's stores, read again when one of them changes. Main thread.
class LauncherView : public QWidget
{
    Q_OBJECT
public:
    explicit LauncherView(LauncherCoordinator *coordinator, QWidget *parent = nullptr);
    ~LauncherView() override;

    QString query() const;
    const QList<LauncherResult> &results() const;
    int selectedIndex() const;

    bool handleKey(const LauncherKeyMonitor::KeyEvent &event);
    // Runs the row's action; an index outside the rows does nothing.
    void activate(int index);
    // The rows of the fast sources, now.
    void refresh();
    // Puts the suggestion on top and selects it, while the text is still the one it was asked for.
    void showAISuggestion(const LauncherAIPlanner::Plan &plan, const QString &forQuery);
    // Whether the AI row can be offered: AI on and a provider usable.
    static bool aiAvailable();

    QLineEdit *searchField() const { return m_field; }
    QListView *listView() const { return m_list; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyStateText() const { return m_emptyText; }
    QAbstractButton *aiChip() const { return m_chip; }
    QLabel *aiProviderLabel() const { return m_provider; }
    SymbolView *aiProviderSymbol() const { return m_providerSymbol; }
    QToolButton *clearButton() const { return m_clear; }

Q_SIGNALS:
    // The rows changed (a refresh, the file hits, an AI row).
    void resultsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeSearchBar();
    QWidget *makeFooter();
    QWidget *makeEmptyState();
    void queryChanged();
    void setRows(QList<LauncherResult> rows);
    void select(int index);
    void updateInputs();
    void updateChrome();
    void fitFooter();
    void runAIPlannerIfApplicable();
    static QCoro::Task<> completeSearch(QPointer<LauncherView> view, quint64 generation, QString query);
    static QCoro::Task<> askAI(QPointer<LauncherView> view, quint64 generation, std::shared_ptr<AISummariser> summariser,
                               QString prompt, QStringList allowlist, QString query);
    static QCoro::Task<> loadSmartFolders(QPointer<LauncherView> view);
    static QCoro::Task<> loadApps(QPointer<LauncherView> view);

    LauncherCoordinator *m_coordinator;
    LauncherSearchEngine m_engine;
    bool m_inputsStale = true;
    QList<SmartFolder> m_smartFolders;
    QList<LauncherSearchEngine::InstalledApp> m_apps;
    quint64 m_generation = 0;   // of the text; a search of an older one is dropped
    quint64 m_aiGeneration = 0; // of the AI request; an older reply is dropped
    int m_pendingSearches = 0;

    LauncherListModel *m_model;
    LauncherKeyMonitor *m_keys;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    SymbolView *m_emptySymbol = nullptr;
    QLabel *m_emptyText = nullptr;
    QLabel *m_emptyHint = nullptr;
    QAbstractButton *m_chip = nullptr;
    QWidget *m_providerChip = nullptr;
    SymbolView *m_providerSymbol = nullptr;
    QLabel *m_provider = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_footer = nullptr;
    QList<QWidget *> m_hints; // the key hints, in reading order
};

} // namespace Pelk
