#pragma once

#include "Models/Queue/FolderSyncModel.h"
#include "Views/DesignSystem/PelkColor.h"

#include <QDialog>
#include <QList>

class QButtonGroup;
class QComboBox;
class QLabel;
class QListView;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace Pelk {

class SymbolLabel;

class TransferQueue;

// Compares two folders one way or both ways and applies the plan through the transfer queue.
// Built fresh for every showing with the starting folders of the sheet state; the plan's lists
// are named after the sheet's own Left and Right folders whatever the direction.
class FolderSyncSheet : public QDialog
{
    Q_OBJECT
public:
    FolderSyncSheet(TransferQueue &queue, const QUrl &startLeft, const QUrl &startRight, QWidget *parent = nullptr);

    FolderSyncModel &model() { return *m_model; }
    QPushButton *planButton() const { return m_plan; }
    QPushButton *applyButton() const { return m_apply; }
    QString resultsMessage() const;   // "Pick two folders, then press Plan.", "Planning…", or empty with a plan
    QString summaryText() const;
    QString planErrorText() const;
    QString footerStatus() const;
    // The footer's word on an apply that left items alone because they changed since the plan.
    static QString skippedNote(qsizetype count);
    // The titles of the shown lists, e.g. "Copy Left → Right (3)", "Conflicts (1)".
    QStringList listTitles() const;
    void selectDirection(FolderSyncModel::Direction direction);

private:
    QWidget *makeHeader();
    QWidget *makeConfigColumn();
    QWidget *makeResultsColumn();
    QWidget *makeFooter();
    QWidget *folderPicker(const QString &label, bool left);
    void chooseFolder(bool left);
    void rebuildLists();
    QWidget *relList(const QString &title, const QStringList &items, int symbol, PelkColor::System tint, const QStringList &sides = {});
    QWidget *conflictList();
    void refresh();

    FolderSyncModel *m_model;
    QProgressBar *m_spinner = nullptr;
    QLabel *m_leftPath = nullptr;
    QLabel *m_rightPath = nullptr;
    QButtonGroup *m_directions = nullptr;
    QComboBox *m_schedule = nullptr;
    QPushButton *m_plan = nullptr;
    QLabel *m_planError = nullptr;
    QLabel *m_summary = nullptr;
    QStackedWidget *m_results = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_lists = nullptr;
    QVBoxLayout *m_listsColumn = nullptr;
    QListWidget *m_conflicts = nullptr;
    SymbolLabel *m_status = nullptr;
    QPushButton *m_apply = nullptr;
    QStringList m_listTitles;
    quint64 m_shownRevision = 0;
    bool m_shownHasPlan = false;
    QStringList m_shownChanged;
};

} // namespace Pelk
