#pragma once

#include "Git/UnifiedDiff.h"

#include <QDialog>

#include <functional>

class QLabel;
class QListView;
class QPushButton;

namespace Pelk {

class HunkLinesModel;

// The sheet in which the user picks which added and deleted lines of one hunk to stage (or,
// from a sheet of staged changes, to unstage). It shows the hunk line by line with a checkbox
// on every change line, all ticked at first, and hands the ticked ids to onApply; it runs
// nothing itself. Escape cancels; Return applies while at least one line is ticked.
class HunkLinePickerSheet : public QDialog
{
    Q_OBJECT
public:
    using ApplyAction = std::function<void(const QSet<int> &picked)>;
    using CancelAction = std::function<void()>;

    HunkLinePickerSheet(const DiffHunk &hunk, LinePickDirection direction, ApplyAction onApply, CancelAction onCancel,
                        QWidget *parent = nullptr);

    // The ids of the hunk's added and deleted lines (indices into its body's lines).
    static QSet<int> allChangeLineIDs(const DiffHunk &hunk) { return Pelk::allChangeLineIDs(hunk); }

    const DiffHunk &hunk() const;
    const QSet<int> &picked() const;
    HunkLinesModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    QPushButton *allButton() const { return m_all; }
    QPushButton *noneButton() const { return m_none; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *footerLabel() const { return m_count; }

    // "3 lines selected", "1 line selected", "Nothing selected".
    static QString footerText(int picked);

private:
    QWidget *makeHeader(LinePickDirection direction);
    QWidget *makeFooter();
    void refresh();

    HunkLinesModel *m_model;
    ApplyAction m_onApply;
    CancelAction m_onCancel;
    QListView *m_list = nullptr;
    QPushButton *m_all = nullptr;
    QPushButton *m_none = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_count = nullptr;
};

} // namespace Pelk
