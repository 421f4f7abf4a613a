#pragma once

#include "Git/BlameLine.h"
#include "Git/HunkRemoval.h"
#include "Git/UnifiedDiff.h"
#include "HunkLinePickerSheet.h"
#include "ToldDiffs.h"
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
// (commit details embed one with prefetched text) and for tests.
class DiffView : public QWidget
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
    const QByteArray &raw() const { return m_raw; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    MainArea mainArea() const;
    bool sideBySide() const { return m_sideBySide; }
    bool showAll() const;
    bool hunkActionInFlight() const { return m_hunkActionInFlight; }
    const std::optional<QString> &hunkBanner() const { return m_hunkBanner; }
    // The last hunk action's outcome was told from the diff on screen, not read from git.
    bool lastHunkActionTold() const { return m_lastHunkActionTold; }
    const QHash<int, BlameLine> &blameByNewLine() const { return m_blameByNewLine; }
    bool blameLoading() const { return m_blameLoading; }
    const std::optional<DiffHunk> &editingHunk() const { return m_editingHunk; }
    const std::optional<QString> &aiSummary() const { return m_aiSummary; }
    bool aiSummaryLoading() const { return m_aiSummaryLoading; }
    const std::optional<QString> &aiSummaryError() const { return m_aiSummaryError; }
    // In a sheet of the work tree: which files it shows as they lie, where git reads them
    // through a filter of the repository's (found with check-attr once the diff is shown,
    // which runs none of the repository's programs); none otherwise.
    const std::optional<QString> &filterNote() const { return m_filterNote; }
    // In a sheet of the whole repository: the entries git could not diff within its time
    // limit, each named, above the others it shows; none otherwise.
    const std::optional<QString> &leftOutNote() const { return m_leftOutNote; }

    // Switches and buttons, as the header's controls set them.
    void setSideBySide(bool on);
    void setShowHunks(bool on);
    void setShowBlame(bool on); // turning it on starts loadBlameIfNeeded()
    void loadRemaining();       // lifts the line cap for as long as the view lives

    // Fetches the diff again (or takes the prefetched text) and shows it.
    QCoro::Task<> load();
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

    // What a summary request sends: the text, or its first 30,000 user-perceived characters
    // followed by "\n…[truncated]".
    static QString summaryInput(QByteArrayView raw);
    static constexpr int summaryCharacterCap = 30000;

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
    HunkLinePickerSheet *linePicker() const { return m_picker; }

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
    void startLoad();
    void showRaw(const QByteArray &raw);
    void refresh();
    void refreshHunksPanel();
    void placeLoadRemaining();
    // Finds the note about filtered files for the diff on screen, when the paths it shows
    // changed.
    void noteFilteredFilesIn(const QByteArray &raw);
    QCoro::Task<> findFilterNote(QByteArray raw);
    void closePicker();
    enum class WholeEntryAction { stage, unstage, discard };
    QCoro::Task<> applyHunkPatch(QByteArray patch, bool cached, bool reverse, QString success, bool changesWorkTree,
                                 QByteArray fileHeader);
    QCoro::Task<> actOnWholeEntry(DiffHunk hunk, WholeEntryAction action);
    // A whole hunk's action, whose outcome is told from the diff on screen where it can be
    // (HunkRemoval), without git reading the file's diff again.
    QCoro::Task<> applyWholeHunk(DiffHunk hunk, HunkAction action, QString success);
    // What the diff on screen becomes once the hunk is applied, where that can be told.
    std::optional<HunkRemoval> planRemoval(const DiffHunk &hunk, HunkAction action) const;
    // The diff told after an apply, with what it waits for.
    struct Derivation
    {
        HunkRemoval removal;
        QByteArray raw;           // the text it was planned on
        quint64 generation = 0;   // the load generation then
        bool workTreeBlob = false;
        QFuture<QByteArray> warnings;
        std::optional<QFuture<bool>> defaultHeadings;
        QFuture<std::optional<QList<ParsedDiffLine>>> lines; // parsed ahead, while git applies
        // When the index is what changes, the told diff made while git applies.
        std::optional<QFuture<std::optional<ToldDiff>>> told;
    };
    // Shows the told diff and says whether the acted-on file's text stayed as it was; nothing
    // when it can't be trusted (git warned, a heading rule of the file's own, another length
    // of blob ids, a load since), and the diff must be read again.
    QCoro::Task<std::optional<bool>> showDerived(Derivation derivation, QList<QByteArray> paths);
    void showTold(ToldDiff told);
    // Awaits an action on the file `fileHeader` names, reads its diff again (or shows the one
    // `derivation` tells) and says in the banner what was done: `success`, git's refusal, or
    // that the file's diff did not change.
    QCoro::Task<> finishHunkAction(QFuture<void> action, QString success, bool changesWorkTree, QByteArray fileHeader,
                                   std::optional<Derivation> derivation = std::nullopt);
    // After a hunk action: only the acted-on file's diff is read again (a name git quotes by
    // its bytes) and put in place of its section, when the sheet shows more than that file
    // and git changed that file where it is; the whole diff is read again where git pairs
    // files across the diff (the file was made, removed, renamed or copied, another section
    // names it, or `indexChanged` in a sheet of the work tree that shows a file made) and
    // whenever the file's new diff is not one such section.
    QCoro::Task<> reloadAfterApply(QByteArray fileHeader, bool indexChanged);
    // Whether an action that changes the index (or not) may change how git pairs the files of
    // the diff on screen, so that nothing of it can be kept.
    bool pairingMayChange(bool indexChanged) const;

    AIPreferences *m_ai;
    std::optional<QString> m_comparedSides;
    TaskKey m_key;
    bool m_started = false;
    quint64 m_loadGeneration = 0;
    quint64 m_blameGeneration = 0;

    QByteArray m_raw;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_sideBySide = false;
    bool m_showHunks = false;
    bool m_hunkActionInFlight = false;
    std::optional<QString> m_hunkBanner;
    bool m_hunkBannerFailed = false;
    bool m_lastHunkActionTold = false;
    bool m_showBlame = false;
    QHash<int, BlameLine> m_blameByNewLine;
    bool m_blameLoading = false;
    std::optional<DiffHunk> m_editingHunk;
    std::optional<QString> m_aiSummary;
    bool m_aiSummaryLoading = false;
    std::optional<QString> m_aiSummaryError;
    std::optional<QString> m_filterNote;
    std::optional<QString> m_leftOutNote;
    QList<QByteArray> m_notedPaths;
    quint64 m_filterNoteGeneration = 0;
    quint64 m_pathReadings = 0;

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
    QPointer<HunkLinePickerSheet> m_picker;
};

} // namespace Pelk
