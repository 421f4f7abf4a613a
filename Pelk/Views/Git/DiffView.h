#pragma once

#include "Git/UnifiedDiff.h"
#include "DiffBlame.h"
#include "DiffFilterNote.h"
#include "DiffHunkActions.h"
#include "DiffSummary.h"
#include "HunkLinePickerSheet.h"
#include "DiffLinesList.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace Pelk {

class AIPreferences;
class AISummaryBanner;
class DiffHunksPanel;
class DiffRowDelegate;
class DiffRowsModel;

// The diff sheet of one file (or folder) or of a whole repository: it runs "git diff" through
// the git service, or shows diff text its caller already holds (`prefetched`, a commit's diff),
// in the unified or the side-by-side layout. Around the diff: switches for the hunks panel
// (stage, unstage or discard one hunk, or pick lines of it), inline blame and the layout, and
// an AI summary of the diff when AI is set up.
//
// Everything runs on the main thread; git runs in the git service. Actions run to their end
// even when the sheet closes meanwhile (their results are then dropped); a load that a newer
// one replaced publishes nothing. Its state and actions are public for the sheets built on it
// (commit details embed one with prefetched text) and for tests; the hunk actions are
// `DiffHunkActions`, which the view owns and answers as their sheet.
class DiffView : public QWidget, private DiffHunkActions::Sheet
{
    Q_OBJECT
public:
    // What a load depends on: another repository, file, side or prefetched text loads again.
    struct TaskKey
    {
        QUrl repoRoot;
        std::optional<QUrl> url;
        bool staged = false;
        std::optional<QByteArray> prefetched;
        friend bool operator==(const TaskKey &, const TaskKey &) = default;
    };

    enum class MainArea { spinner, error, diff, empty };

    // ai: the AI settings observed (AIPreferences::shared() when none is given).
    DiffView(const QUrl &repoRoot, const std::optional<QUrl> &url, bool staged,
             const std::optional<QByteArray> &prefetched = std::nullopt, QWidget *parent = nullptr,
             AIPreferences *ai = nullptr);
    ~DiffView() override;

    // Hands the view new inputs; a change of the key loads again (once the view was shown).
    void setSource(const QUrl &repoRoot, const std::optional<QUrl> &url, bool staged,
                   const std::optional<QByteArray> &prefetched = std::nullopt);
    const TaskKey &source() const { return m_key; }
    // What the two sides are, for a diff given ready-made ("a1b2c3d4 ↔ parent" for a commit's);
    // without it the subtitle names the index, HEAD or the work tree.
    void setComparedSides(const std::optional<QString> &sides);

    QString headerTitle() const;
    QString headerSubtitle() const;

    // State.
    const QByteArray &raw() const override { return m_raw; }
    bool isLoading() const override { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    MainArea mainArea() const;
    bool sideBySide() const { return m_sideBySide; }
    bool showAll() const;
    bool hunkActionInFlight() const { return m_hunks->inFlight(); }
    const std::optional<QString> &hunkBanner() const { return m_hunks->banner(); }
    // The last hunk action's outcome was told from the diff on screen, not read from git.
    bool lastHunkActionTold() const { return m_hunks->lastTold(); }
    const QHash<int, BlameLine> &blameByNewLine() const { return m_blame->byNewLine(); }
    bool blameLoading() const { return m_blame->isLoading(); }
    const std::optional<DiffHunk> &editingHunk() const { return m_hunks->editingHunk(); }
    const std::optional<QString> &aiSummary() const { return m_summary->text(); }
    bool aiSummaryLoading() const { return m_summary->isLoading(); }
    const std::optional<QString> &aiSummaryError() const { return m_summary->error(); }
    // In a sheet of the work tree: which files it shows as they lie, where git reads them
    // through a filter of the repository's (found with check-attr once the diff is shown,
    // which runs none of the repository's programs); none otherwise.
    const std::optional<QString> &filterNote() const { return m_filterNotes->text(); }
    // In a sheet of the whole repository: the entries git could not diff within its time
    // limit, each named, above the others it shows; none otherwise.
    const std::optional<QString> &leftOutNote() const { return m_leftOutNote; }

    // Switches and buttons, as the header's controls set them.
    void setSideBySide(bool on);
    void setShowHunks(bool on);
    void setShowBlame(bool on); // turning it on starts loadBlameIfNeeded()
    void loadRemaining();       // lifts the line cap for as long as the view lives

    // Fetches the diff again (or takes the prefetched text) and shows it.
    QCoro::Task<> load() override;
    // Stages the hunk, or takes it out of the index when reverse is set.
    QCoro::Task<> stageHunk(DiffHunk hunk, bool reverse);
    // Drops the hunk's change from the work tree, at once.
    QCoro::Task<> discardHunk(DiffHunk hunk);
    // A hunk of a type change or a submodule (DiffHunk::isWholeEntry) is staged, unstaged or
    // discarded with its whole entry, as git's own commands for the file do; its lines can't
    // be picked.
    // Stages (in a sheet of staged changes: unstages) the picked lines of a hunk.
    QCoro::Task<> stagePartialHunk(DiffHunk hunk, QSet<int> lines);
    // Opens the line picker for a hunk.
    void editLines(const DiffHunk &hunk);
    QCoro::Task<> loadBlameIfNeeded();
    QCoro::Task<> runSummariseDiff();

    // Parts, for the sheets built on the view, the gallery and tests.
    DiffRowsModel *rows() const { return m_rows; }
    QListView *unifiedList() const { return m_unified; }
    QListView *afterList() const { return m_after; }
    QCheckBox *hunksSwitch() const { return m_hunksSwitch; }
    QCheckBox *blameSwitch() const { return m_blameSwitch; }
    QCheckBox *sideBySideSwitch() const { return m_sideSwitch; }
    QPushButton *summariseButton() const { return m_summarise; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *loadRemainingButton() const { return m_loadRemaining; }
    DiffHunksPanel *hunksPanel() const { return m_hunksPanel; }
    AISummaryBanner *aiBanner() const { return m_aiBanner; }
    QLabel *errorLabel() const { return m_errorText; }
    HunkLinePickerSheet *linePicker() const { return m_hunks->linePicker(); }

Q_SIGNALS:
    // "Done" was pressed: whoever shows the view closes it.
    void dismissRequested();
    // A load published its outcome (the diff, or its failure).
    void loaded();
    // The note about filtered files was found for the files the diff now shows (or none).
    void filterNoteFound();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeMainArea();
    QWidget *makeSideBySide();
    DiffLinesList *makeList(int column);
    // Shows what the summary, the blame and the filter note find as they find it.
    void followParts();
    void startLoad();
    // The hunk actions' sheet.
    const QUrl &repoRoot() const override { return m_key.repoRoot; }
    bool showsStaged() const override { return m_key.staged; }
    bool showsPrefetched() const override { return m_key.prefetched.has_value(); }
    bool showsOneFile() const override { return m_key.url.has_value(); }
    bool hasFailed() const override { return m_error.has_value(); }
    quint64 loadGeneration() const override { return m_loadGeneration; }
    quint64 beginLoad() override;
    void finishLoad(std::optional<QString> failure) override;
    void showRaw(const QByteArray &raw) override;
    void showTold(ToldDiff told) override;
    void refresh() override;
    void workTreeChanged() override;
    void refreshHunksPanel();
    void placeLoadRemaining();
    // Finds the note about filtered files for the diff on screen, when the paths it shows
    // changed.
    void noteFilteredFilesIn(const QByteArray &raw);

    AIPreferences *m_ai;
    std::optional<QString> m_comparedSides;
    TaskKey m_key;
    bool m_started = false;
    quint64 m_loadGeneration = 0;

    QByteArray m_raw;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_sideBySide = false;
    bool m_showHunks = false;
    DiffHunkActions *m_hunks;
    DiffSummary *m_summary;
    DiffFilterNote *m_filterNotes;
    bool m_showBlame = false;
    DiffBlame *m_blame;
    std::optional<QString> m_leftOutNote;

    DiffRowsModel *m_rows;
    DiffRowDelegate *m_delegate;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QCheckBox *m_hunksSwitch = nullptr;
    QCheckBox *m_blameSwitch = nullptr;
    QCheckBox *m_sideSwitch = nullptr;
    QPushButton *m_summarise = nullptr;
    QPushButton *m_done = nullptr;
    AISummaryBanner *m_aiBanner = nullptr;
    QLabel *m_hunkBannerLabel = nullptr;
    QLabel *m_filterNoteLabel = nullptr;
    DiffHunksPanel *m_hunksPanel = nullptr;
    QWidget *m_hunksDivider = nullptr;
    QStackedWidget *m_main = nullptr;
    QStackedWidget *m_layouts = nullptr;
    QWidget *m_diffPage = nullptr;
    QLabel *m_errorText = nullptr;
    DiffLinesList *m_unified = nullptr;
    QListView *m_before = nullptr;
    QListView *m_after = nullptr;
    QPushButton *m_loadRemaining = nullptr;
};

} // namespace Pelk
