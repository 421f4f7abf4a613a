#pragma once

#include "Git/HunkRemoval.h"
#include "Git/UnifiedDiff.h"
#include "ToldDiffs.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <optional>

class QWidget;

namespace Pelk {

class HunkLinePickerSheet;

// The diff sheet's hunk actions: stage, unstage or discard one hunk, a whole entry (a type
// change, a submodule) or picked lines, then show what the diff became (told from the diff on
// screen where that can be, else read again) and say in the banner what was done.
//
// Owned by the sheet it acts for (`Sheet`), on the main thread; an action runs to its end when
// the sheet closes meanwhile, and its result is then dropped.
class DiffHunkActions : public QObject
{
    Q_OBJECT
public:
    // What the actions use of the sheet that owns them: how its diff was asked for, the diff
    // on screen and its loads, and the parts that follow the work tree.
    class Sheet
    {
    public:
        virtual const QUrl &repoRoot() const = 0;
        virtual bool showsStaged() const = 0;
        // Text its caller held (a commit's diff): nothing of it is acted on.
        virtual bool showsPrefetched() const = 0;
        // The diff of one file (or folder) rather than of the whole repository.
        virtual bool showsOneFile() const = 0;

        virtual const QByteArray &raw() const = 0;
        virtual bool isLoading() const = 0;
        virtual bool hasFailed() const = 0;
        virtual quint64 loadGeneration() const = 0;
        // Reads the whole diff again.
        virtual QCoro::Task<> load() = 0;
        // A load of the sheet's own starts (shown loading): its generation, which a newer load
        // leaves behind.
        virtual quint64 beginLoad() = 0;
        // The diff on screen is what the load gives, or the load failed with `failure`: it
        // ends and is announced.
        virtual void finishLoad(std::optional<QString> failure) = 0;
        virtual void showRaw(const QByteArray &raw) = 0;
        virtual void showTold(ToldDiff told) = 0;
        // The banner or the busy state changed.
        virtual void refresh() = 0;
        // An action changed the work tree (what the blame is of).
        virtual void workTreeChanged() = 0;

    protected:
        ~Sheet() = default;
    };

    DiffHunkActions(Sheet &sheet, QObject *parent);
    ~DiffHunkActions() override;

    bool inFlight() const { return m_inFlight; }
    const std::optional<QString> &banner() const { return m_banner; }
    bool bannerFailed() const { return m_bannerFailed; }
    // The last action's outcome was told from the diff on screen, not read from git.
    bool lastTold() const { return m_lastTold; }
    const std::optional<DiffHunk> &editingHunk() const { return m_editingHunk; }
    HunkLinePickerSheet *linePicker() const { return m_picker; }

    // Stages the hunk, or takes it out of the index when reverse is set.
    QCoro::Task<> stageHunk(DiffHunk hunk, bool reverse);
    // Drops the hunk's change from the work tree, at once.
    QCoro::Task<> discardHunk(DiffHunk hunk);
    // Stages (in a sheet of staged changes: unstages) the picked lines of a hunk.
    QCoro::Task<> stagePartialHunk(DiffHunk hunk, QSet<int> lines);
    // Opens the line picker for a hunk, over `window`; the lines picked are staged.
    void editLines(const DiffHunk &hunk, QWidget *window);

private:
    void closePicker();
    enum class WholeEntryAction { stage, unstage, discard };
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

    QCoro::Task<> applyHunkPatch(QByteArray patch, bool cached, bool reverse, QString success, bool changesWorkTree,
                                 QByteArray fileHeader);
    QCoro::Task<> actOnWholeEntry(DiffHunk hunk, WholeEntryAction action);
    // A whole hunk's action, whose outcome is told from the diff on screen where it can be
    // (HunkRemoval), without git reading the file's diff again.
    QCoro::Task<> applyWholeHunk(DiffHunk hunk, HunkAction action, QString success);
    // What the diff on screen becomes once the hunk is applied, where that can be told.
    std::optional<HunkRemoval> planRemoval(const DiffHunk &hunk, HunkAction action) const;
    // Shows the told diff and says whether the acted-on file's text stayed as it was; nothing
    // when it can't be trusted (git warned, a heading rule of the file's own, another length
    // of blob ids, a load since), and the diff must be read again.
    QCoro::Task<std::optional<bool>> showDerived(Derivation derivation, QList<QByteArray> paths);
    // Awaits an action on the file `fileHeader` names, reads its diff again (or shows the one
    // `derivation` tells) and says in the banner what was done: `success`, git's refusal, or
    // that the file's diff did not change.
    QCoro::Task<> finishHunkAction(QFuture<void> action, QString success, bool changesWorkTree, QByteArray fileHeader,
                                   std::optional<Derivation> derivation = std::nullopt);
    // A sentence of what could not be done, in the banner; the diff on screen stays.
    void showFailure(const QString &sentence);
    // The banner once the diff was read again (or told): `success`, or that the file's diff
    // did not change.
    void tellOutcome(bool unchanged, const QList<QByteArray> &paths, const QString &success);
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

    Sheet &m_sheet;
    bool m_inFlight = false;
    std::optional<QString> m_banner;
    bool m_bannerFailed = false;
    bool m_lastTold = false;
    std::optional<DiffHunk> m_editingHunk;
    QPointer<HunkLinePickerSheet> m_picker;
};

} // namespace Pelk
