#pragma once

#include "Rename/BulkRenameEngine.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QUrl>

class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

namespace Pelk {

class RenameStepEditor;

// Renames a fixed list of items from a recipe of steps, with a live preview of every item's
// new name and status. The plan is made off the main thread (it reads modification dates)
// and only the newest one is shown; "Rename" plans once more and hands that plan to the
// rename engine, which never replaces an existing item (swaps and chains pass through
// temporary names). Collisions and invalid names (names the file system cannot hold among
// them) keep "Rename" disabled. After a commit that stopped part-way the sheet goes on from
// what is on disk: the items renamed keep their new names and the recipe is applied to the
// others only.
class BulkRenameSheet : public QDialog
{
    Q_OBJECT
public:
    explicit BulkRenameSheet(QList<QUrl> urls, QWidget *parent = nullptr);

    // What a commit left: where each item is now (by position), which of them the engine
    // renamed, and the failure's message (empty when every rename was made).
    struct CommitOutcome
    {
        QList<QUrl> locations;
        QSet<qsizetype> renamed;
        QString failure;
    };

    const RenameRecipe &recipe() const { return m_recipe; }
    // The items where they are now: as given, or where a commit moved them.
    const QList<QUrl> &urls() const { return m_urls; }
    const RenamePlan &plan() const { return m_plan; }
    QTreeWidget *preview() const { return m_preview; }
    QPushButton *renameButton() const { return m_rename; }
    QString titleText() const;
    QString countsText() const;
    QString commitError() const;
    bool isCommitting() const { return m_committing; }
    // The preview does not show the recipe as it is now yet.
    bool isPlanPending() const { return m_shownGeneration != m_planGeneration; }
    QList<RenameStepEditor *> stepEditors() const;

    // The add-step menu's entry at menuIndex; the new step's first control takes the keyboard.
    void addStep(int menuIndex);
    void editStep(qsizetype position, const RenameStep &step);
    void removeStep(qsizetype position);
    void commit();

Q_SIGNALS:
    void planShown();
    void commitFinished(bool succeeded);
    // Every rename was made: the items under their names now, in the order given, for the
    // window's list to select.
    void renamed(const QList<QUrl> &urls);

private:
    QWidget *recipeColumn();
    QWidget *previewColumn();
    void rebuildSteps();
    void replan();
    QCoro::Task<> plan(quint64 generation, RenameRecipe recipe);
    QCoro::Task<> runCommit(RenameRecipe recipe);
    void showPlan();
    void refreshButton();

    QList<QUrl> m_urls;
    QSet<qsizetype> m_renamed; // positions renamed by a commit that then failed
    RenameRecipe m_recipe;
    RenamePlan m_plan;
    quint64 m_planGeneration = 0;
    quint64 m_shownGeneration = 0;
    bool m_committing = false;
    QLabel *m_title;
    QVBoxLayout *m_steps = nullptr;
    QLabel *m_empty = nullptr;
    QToolButton *m_add = nullptr;
    QLabel *m_counts = nullptr;
    QTreeWidget *m_preview = nullptr;
    QLabel *m_error;
    QPushButton *m_rename;
};

} // namespace Pelk
