/*
 * Keeps the full commit list and a filtered copy of it, and serves the rows from the copy.
 * setContents() replaces both within one model reset, so views drop their indexes and selection,
 * and the caller has to restore the selection, for which rowOf() finds the new row by hash.
 */
#include "HistoryCommitsModel.h"

#include "Platform/RelativeTimeFormatter.h"

namespace Pelk {

HistoryCommitsModel::HistoryCommitsModel(QObject *parent)
    : QAbstractListModel(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
}

void HistoryCommitsModel::setContents(QList<GitCommit> commits, const QString &query)
{
    beginResetModel();
    m_commits = std::move(commits);
    m_query = query;
    m_filtered = filter(m_commits, m_query);
    endResetModel();
}

int HistoryCommitsModel::rowOf(const QString &sha) const
{
    for (qsizetype row = 0; row < m_filtered.size(); ++row) {
        if (m_filtered.at(row).sha == sha)
            return int(row);
    }
    return -1;
}

bool HistoryCommitsModel::passes(const GitCommit &commit, const QString &query)
{
    if (query.isEmpty())
        return true;
    // Both sides are lowered, so "FIX" finds "Fix crash"; a hash has to start with the query, so
    // "b2" finds "b2c4" but not "a1b2".
    const QString q = query.toLower();
    return commit.subject.toLower().contains(q) || commit.author.toLower().contains(q) || commit.sha.toLower().startsWith(q);
}

QList<GitCommit> HistoryCommitsModel::filter(const QList<GitCommit> &commits, const QString &query)
{
    if (query.isEmpty())
        return commits;
    QList<GitCommit> kept;
    for (const GitCommit &commit : commits) {
        if (passes(commit, query))
            kept.append(commit);
    }
    return kept;
}

int HistoryCommitsModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_filtered.size());
}

QVariant HistoryCommitsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_filtered.size())
        return {};
    const GitCommit &commit = m_filtered.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return commit.subject;
    case Qt::AccessibleTextRole: return QString(commit.sha.left(8) + QLatin1Char(' ') + commit.subject);
    case ShaRole: return commit.sha;
    case ShortShaRole: return commit.sha.left(8);
    case AuthorRole: return commit.author;
    case AgeRole:
        // The age is worked out from the clock at each read, so a repaint shows the current age
        // without a reset.
        return RelativeTimeFormatter::format(commit.date, m_clock(), RelativeTimeFormatter::UnitsStyle::abbreviatedUnits);
    default: return {};
    }
}

} // namespace Pelk
