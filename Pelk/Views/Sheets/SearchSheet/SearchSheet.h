#pragma once

#include "Search/SearchQuery.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace Pelk {

class ChipField;
class KindMenuChip;
class SearchCollector;
class SearchResultsModel;
class SearchResultsView;
class SegmentedControl;
class SmartFolderStore;

// The window's search dialog: a query, "This Folder" or "Everywhere", a kind, a tag and a
// content filter; "Run" hands the query to the search engine and the results arrive grouped
// by folder; the query can be kept as a smart folder. Nothing is searched until the user runs
// it, and nothing of it outlives it. A double-clicked result opens with the desktop (a file in
// its application, a folder in the file manager); a double-clicked header shows its folder in
// the file manager. Neither closes the sheet or changes a pane.
class SearchSheet : public QDialog
{
    Q_OBJECT
public:
    enum class ScopeChoice { currentFolder, everywhere };

    explicit SearchSheet(const QUrl &initialScope, QWidget *parent = nullptr);
    ~SearchSheet() override;

    const QUrl &initialScope() const { return m_initialScope; }
    // The query the controls describe now, every text as typed.
    SearchQuery currentQuery() const;
    // Starts a search of currentQuery(), replacing one still collecting.
    void run();
    // Saves currentQuery() as a new smart folder named as typed, then says so.
    QCoro::Task<> saveAsSmartFolder();

    SearchCollector *collector() const { return m_collector; }
    SearchResultsModel *resultsModel() const { return m_model; }
    SearchResultsView *resultsView() const { return m_view; }
    QLineEdit *queryField() const { return m_queryField; }
    SegmentedControl *scopePicker() const { return m_scope; }
    KindMenuChip *kindChip() const { return m_kind; }
    QLineEdit *tagField() const;
    QLineEdit *contentField() const;
    QLineEdit *saveNameField() const { return m_saveName; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *closeButton() const { return m_close; }
    QProgressBar *progress() const { return m_progress; }
    std::optional<QString> savedMessage() const { return m_savedMessage; }

    // Where smart folders are saved; by default the shared store.
    void setSmartFolderStore(SmartFolderStore *store) { m_store = store; }
    // What opening an item and revealing a folder do; by default the desktop's.
    using UrlAction = std::function<void(const QUrl &)>;
    void setDesktopActions(UrlAction open, UrlAction reveal);

    static QString scopeLabel(ScopeChoice choice);

public Q_SLOTS:
    void done(int result) override;

protected:
    // Return in the smart folder's name field saves (it never runs the search again).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeTitle();
    QWidget *makeForm();
    QWidget *makeFooter();
    void updateSaveEnabled();
    QCoro::Task<> readFacts(QList<QUrl> urls);

    QUrl m_initialScope;
    UrlAction m_open;
    UrlAction m_reveal;
    SmartFolderStore *m_store;
    SearchCollector *m_collector;
    SearchResultsModel *m_model;
    SearchResultsView *m_view = nullptr;
    QLineEdit *m_queryField = nullptr;
    QProgressBar *m_progress = nullptr;
    SegmentedControl *m_scope = nullptr;
    KindMenuChip *m_kind = nullptr;
    ChipField *m_tag = nullptr;
    ChipField *m_content = nullptr;
    QPushButton *m_run = nullptr;
    QLineEdit *m_saveName = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_saved = nullptr;
    QPushButton *m_close = nullptr;
    std::optional<QString> m_savedMessage;
};

} // namespace Pelk
