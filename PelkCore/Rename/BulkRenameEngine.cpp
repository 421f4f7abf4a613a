#include "BulkRenameEngine.h"

#include "BasenameEditor.h"

#include "Filesystem/HiddenNames.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/Logging.h"
#include "Platform/PartialJournal.h"

#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <memory>
#include <sys/stat.h>
#include <vector>

namespace Pelk {

namespace {

QString messageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PelkError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return {};
    }
}

std::optional<QDateTime> modificationDate(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    struct stat st;
    if (::lstat(FileNameCodec::encode(FileNameCodec::localPath(url)).constData(), &st) != 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

// A local item's path keeps the bytes of a name that is not UTF-8 (the file-name codec's form).
QString standardPath(const QUrl &url)
{
    return QDir::cleanPath(FileNameCodec::localPath(url));
}

// The path the plan compares targets by: the codec's form for local items, so that two names
// that are not UTF-8 but look alike stay two targets.
QString targetKey(const QUrl &url)
{
    return url.isLocalFile() ? standardPath(url) : url.path(QUrl::FullyEncoded);
}

// The positions of the entries a commit carries out; every one of them must be a local item.
QList<qsizetype> checkedActionable(const RenamePlan &plan)
{
    QList<qsizetype> actionable;
    for (qsizetype position = 0; position < plan.entries.size(); ++position) {
        if (plan.entries.at(position).status.kind == RenameStatus::Kind::Ok)
            actionable.push_back(position);
    }
    for (const qsizetype position : std::as_const(actionable)) {
        FileOps::requireLocalFile(plan.entries.at(position).source);
        FileOps::requireLocalFile(plan.entries.at(position).target);
    }
    return actionable;
}

// The journal's notes of the items a commit passes through hidden names, each made before its
// item moves: should the process end before an item reaches its new name, the next start puts
// it back under its old name, or on to its new one where the old is taken (as putBack does).
// They go as the commit ends (an item still hidden then is settled the same way first); one
// the commit could not put back stays noted for the next start.
class StagingNotes
{
public:
    void add(const QString &temporary, const QString &source, const QString &target)
    {
        m_items.push_back(std::make_unique<PartialJournal::Item>(m_journal, temporary, PartialJournal::PutBack{source, target}));
    }
    void leave(const QList<RenameCommitError::Stranded> &stranded)
    {
        for (const RenameCommitError::Stranded &item : stranded) {
            for (const std::unique_ptr<PartialJournal::Item> &note : m_items) {
                if (note->path() == item.temporaryPath)
                    note->leave();
            }
        }
    }

private:
    std::shared_ptr<PartialJournal> m_journal = PartialJournal::ofFiles();
    std::vector<std::unique_ptr<PartialJournal::Item>> m_items;
};

} // namespace

RenameCommitError::RenameCommitError(std::exception_ptr firstError, QList<Stranded> stranded)
    : m_firstError(std::move(firstError)), m_stranded(std::move(stranded))
{
    QStringList names;
    for (const Stranded &item : std::as_const(m_stranded)) {
        names << QStringLiteral("“%1” (was “%2”)")
                     .arg(FileNameCodec::display(item.temporaryPath.section(QLatin1Char('/'), -1)),
                          FileNameCodec::display(item.originalPath.section(QLatin1Char('/'), -1)));
    }
    m_message = messageOf(m_firstError) + QLatin1Char(' ')
        + QStringLiteral("These items could not be put back and keep temporary names: %1.").arg(names.join(QStringLiteral(", ")));
}

BulkRenameEngine::BulkRenameEngine(Mover mover, Clock clock) : m_mover(std::move(mover)), m_clock(std::move(clock))
{
    if (!m_mover)
        m_mover = [](const QString &from, const QString &to) {
            FileOps::renameNoReplace(from, to);
            HiddenNames::followMove(from, to);
        };
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

std::pair<QString, QString> BulkRenameEngine::splitBasenameAndExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

RenameStatus BulkRenameEngine::validate(const QString &originalName, const QString &newBase, const QString &newName)
{
    if (newBase.isEmpty())
        return RenameStatus::invalid(QStringLiteral("Empty basename"));
    if (newName == originalName)
        return RenameStatus::noop();
    if (newName.contains(QLatin1Char('/')))
        return RenameStatus::invalid(QStringLiteral("Contains '/'"));
    if (newName.contains(QChar(0)))
        return RenameStatus::invalid(QStringLiteral("Contains null character"));
    if (newName == QLatin1String(".") || newName == QLatin1String(".."))
        return RenameStatus::invalid(QStringLiteral("Reserved name"));
    // The file system holds at most NAME_MAX bytes in one name, whatever the characters: a
    // longer one would pass the preview and stop the commit part-way.
    if (FileNameCodec::encode(newName).size() > maximumNameBytes)
        return RenameStatus::invalid(QStringLiteral("Longer than 255 bytes"));
    return RenameStatus::ok();
}

RenamePlan BulkRenameEngine::makePlan(const QList<QUrl> &urls, const RenameRecipe &recipe, const QSet<qsizetype> &kept) const
{
    const QDateTime planTime = m_clock();
    RenamePlan plan;
    QHash<QString, int> targetCounts;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QUrl item = urls[i].adjusted(QUrl::StripTrailingSlash);
        // A local name is edited in the file-name codec's form: a stray byte is one character
        // that every step leaves as it is, so the bytes no step touched are kept.
        const bool local = item.isLocalFile();
        const QString name = local ? FileNameCodec::fileName(item) : item.fileName(QUrl::FullyDecoded);
        const auto [base, extension] = splitBasenameAndExtension(name);
        const BasenameEditor editor(i, modificationDate(item).value_or(planTime), planTime);
        const QString newBase = kept.contains(i) ? base : editor.apply(recipe, base);
        const QString newName = newBase + extension;
        QUrl target = item;
        if (local) {
            const QString path = standardPath(item);
            target = FileNameCodec::fileUrl(path.left(path.size() - name.size()) + newName);
        } else {
            const QString path = item.path(QUrl::FullyDecoded);
            target.setPath(path.left(path.size() - name.size()) + newName, QUrl::DecodedMode);
        }
        plan.entries.push_back({urls[i], target, validate(name, newBase, newName)});
        targetCounts[targetKey(target)] += 1;
    }
    for (RenamePlanEntry &entry : plan.entries) {
        if (entry.status.kind == RenameStatus::Kind::Ok && targetCounts.value(targetKey(entry.target)) > 1)
            entry.status = RenameStatus::collision();
    }
    return plan;
}

void BulkRenameEngine::commit(const RenamePlan &plan, QList<qsizetype> *renamed) const
{
    const QList<qsizetype> actionable = checkedActionable(plan);
    if (actionable.isEmpty())
        return;
    QSet<QString> sources;
    for (const qsizetype position : std::as_const(actionable))
        sources.insert(standardPath(plan.entries.at(position).source));
    QList<qsizetype> done;
    const auto report = qScopeGuard([&done, renamed] {
        if (renamed)
            *renamed = done;
    });

    StagingNotes notes;
    QList<StagedMove> staged;
    try {
        QList<qsizetype> direct;
        for (const qsizetype position : std::as_const(actionable)) {
            const QString source = standardPath(plan.entries.at(position).source);
            const QString target = standardPath(plan.entries.at(position).target);
            if (!sources.contains(target) || target == source) {
                direct.push_back(position);
                continue;
            }
            const QString temporary = FileOps::temporarySiblingPath(source, temporaryPrefix);
            notes.add(temporary, source, target);
            m_mover(source, temporary);
            staged.push_back({temporary, target, source, position});
        }
        for (const qsizetype position : std::as_const(direct)) {
            const QString source = standardPath(plan.entries.at(position).source);
            const QString target = standardPath(plan.entries.at(position).target);
            if (source != target)
                m_mover(source, target);
            done.push_back(position);
        }
        for (StagedMove &move : staged) {
            m_mover(move.temporary, move.finalTarget);
            move.finished = true;
            done.push_back(move.position);
        }
    } catch (...) {
        const std::exception_ptr first = std::current_exception();
        const QList<RenameCommitError::Stranded> stranded = putBack(staged, done);
        if (stranded.isEmpty())
            std::rethrow_exception(first);
        notes.leave(stranded);
        throw RenameCommitError(first, stranded);
    }
}

// After a failed move: each item still under a temporary name goes back to its old name, or
// on to its new one when the old is taken; those that can go nowhere are returned.
QList<RenameCommitError::Stranded> BulkRenameEngine::putBack(const QList<StagedMove> &staged, QList<qsizetype> &done) const
{
    QList<RenameCommitError::Stranded> stranded;
    for (const StagedMove &move : staged) {
        if (move.finished)
            continue;
        try {
            m_mover(move.temporary, move.source);
        } catch (...) {
            qCInfo(lcActions) << "a renamed item not put back under its old name:" << droppedFailure();
            try {
                m_mover(move.temporary, move.finalTarget);
                done.push_back(move.position);
            } catch (...) {
                qCWarning(lcActions) << "a renamed item left under its temporary name:" << droppedFailure();
                stranded.push_back({move.temporary, move.source});
            }
        }
    }
    return stranded;
}

} // namespace Pelk
