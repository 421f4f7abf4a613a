#pragma once

#include "Git/UnifiedDiff.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Pelk {

// The diff sheet's panel of hunks: "Hunks (N)" and one row per hunk with its "@@" line, its
// counts and the buttons "Edit lines…", "Stage" (or "Unstage" in a sheet of staged changes)
// and "Discard" (work-tree changes only). It runs nothing: the sheet acts on its signals, and
// disables the rows while an action runs. Rows are made as they scroll into view, a batch at a
// time, so a diff of thousands of hunks opens the panel at once.
class DiffHunksPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DiffHunksPanel(QWidget *parent = nullptr);

    void setHunks(const QList<DiffHunk> &hunks, bool staged);
    const QList<DiffHunk> &hunks() const { return m_hunks; }
    void setBusy(bool busy);

    QLabel *titleLabel() const { return m_title; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Rows made so far (the first ones; more come as the list scrolls).
    int madeRows() const { return int(m_rows.size()); }
    // The button with this text in the row of a hunk (nullptr when the row has none or it is
    // not made yet).
    QPushButton *rowButton(int row, const QString &text) const;

Q_SIGNALS:
    void editLinesRequested(const Pelk::DiffHunk &hunk);
    // Stage, or unstage in a sheet of staged changes.
    void stageRequested(const Pelk::DiffHunk &hunk);
    void discardRequested(const Pelk::DiffHunk &hunk);

private:
    static constexpr int rowsPerBatch = 40;
    static constexpr int maxHeight = 180;

    QWidget *makeRow(const DiffHunk &hunk, bool staged);
    // Keeps the rows made when hunks are the ones shown less at most one; false when they
    // must be made again.
    bool keepRows(const QList<DiffHunk> &hunks, bool staged);
    // The hunk a row stands for now.
    const DiffHunk *hunkOf(const QWidget *row) const;
    // Makes the next batch of rows.
    void makeMoreRows();
    void makeRowsAsScrolled();
    int madeHeight() const;
    void restoreScroll();

    QList<DiffHunk> m_hunks;
    QLabel *m_title;
    QProgressBar *m_spinner;
    QScrollArea *m_scroll;
    QWidget *m_rowsHolder = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    bool m_staged = false;
    int m_restoreScroll = -1;
    QList<QWidget *> m_rows;
};

} // namespace Pelk
