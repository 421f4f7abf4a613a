#pragma once

#include "RenamePlan.h"
#include "RenameRecipe.h"

#include "Platform/PelkError.h"

#include <QDateTime>
#include <QSet>

#include <exception>
#include <functional>
#include <utility>

namespace Pelk {

// A commit failed and some items could not be put back from their temporary names. The
// message is the first failure's, followed by the items that keep a temporary name, so the
// user can find them.
class RenameCommitError : public PelkError
{
public:
    struct Stranded
    {
        QString temporaryPath;
        QString originalPath;
    };

    RenameCommitError(std::exception_ptr firstError, QList<Stranded> stranded);

    std::exception_ptr firstError() const { return m_firstError; }
    const QList<Stranded> &stranded() const { return m_stranded; }

private:
    std::exception_ptr m_firstError;
    QList<Stranded> m_stranded;
};

// Plans and carries out the renaming of many items at once. A plain value: both calls are
// synchronous and may run on any thread (commit moves files: keep it off the main thread).
class BulkRenameEngine
{
public:
    // Moves one item within its folder; must fail (throw) when the destination exists.
    using Mover = std::function<void(const QString &from, const QString &to)>;
    using Clock = std::function<QDateTime()>;

    static inline const QString temporaryPrefix = QStringLiteral(".pelk-rename-");
    // The longest name the file system holds, in bytes on disk (NAME_MAX).
    static constexpr qsizetype maximumNameBytes = 255;

    // The defaults: FileOps' no-replace rename and the current time.
    explicit BulkRenameEngine(Mover mover = {}, Clock clock = {});

    // What would happen to each item; reads modification dates, writes nothing, never fails.
    // The items at the positions in `kept` (renamed already by a commit that stopped
    // part-way) keep their names: the recipe is not applied to them again, yet their names
    // count for collisions and their positions for numbering.
    RenamePlan makePlan(const QList<QUrl> &urls, const RenameRecipe &recipe, const QSet<qsizetype> &kept = {}) const;

    // Carries out the Ok entries, passing chains and swaps through temporary names. Never
    // replaces an existing item. Stops at the first failed move; items then still under
    // temporary names are moved back (or on to their final name when their old name has
    // been taken) before the first error is rethrown unchanged. If any cannot be moved,
    // RenameCommitError names them. `renamed`, when given, receives the positions in
    // plan.entries of the items that are under their new names when it returns or throws.
    void commit(const RenamePlan &plan, QList<qsizetype> *renamed = nullptr) const;

    // "report.final.pdf" -> ("report.final", ".pdf"); ".bashrc", "notes." and "Makefile" are
    // whole base names.
    static std::pair<QString, QString> splitBasenameAndExtension(const QString &name);

private:
    // An item moved aside to a temporary name while a chain or a swap is carried out.
    struct StagedMove
    {
        QString temporary;
        QString finalTarget;
        QString source;
        qsizetype position = 0; // in the plan's entries
        bool finished = false;
    };

    static RenameStatus validate(const QString &originalName, const QString &newBase, const QString &newName);

    QList<RenameCommitError::Stranded> putBack(const QList<StagedMove> &staged, QList<qsizetype> &done) const;

    Mover m_mover;
    Clock m_clock;
};

} // namespace Pelk
