#pragma once

#include "Git/GitCommit.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

namespace Pelk {

// The rows of the history sheet: the loaded commits that pass the filter, in the order git
// listed them. Display is the subject; the roles give what a row's two lines show.
class HistoryCommitsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        ShaRole = Qt::UserRole + 1, // the full hash, the row's identity
        ShortShaRole,               // its first 8 characters
        AuthorRole,
        AgeRole,                    // the author date relative to now, in abbreviated units ("2h ago")
    };

    explicit HistoryCommitsModel(QObject *parent = nullptr);

    // The loaded commits and the filter's text; resets the rows.
    void setContents(QList<GitCommit> commits, const QString &query);
    // The clock the ages are measured from (tests pin it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    const QList<GitCommit> &filtered() const { return m_filtered; }
    // The row of the commit with this hash, or -1.
    int rowOf(const QString &sha) const;

    // Whether a commit passes a query: an empty query passes everything (a blank is not
    // empty); otherwise the query, in any case, is part of the subject or the author, or
    // begins the hash.
    static bool passes(const GitCommit &commit, const QString &query);
    static QList<GitCommit> filter(const QList<GitCommit> &commits, const QString &query);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<GitCommit> m_commits;
    QString m_query;
    QList<GitCommit> m_filtered;
    std::function<QDateTime()> m_clock;
};

} // namespace Pelk
