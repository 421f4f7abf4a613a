#pragma once

#include "Git/GitFileEntry.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QUrl>

namespace Pelk {

// The commit sheet's file list: one row per changed path, in git's order, named by its path
// in the repository, with a one-letter badge in the accent colour and a checkbox that says
// what the commit takes of the file. The list is read from the index as it is: a file whose
// changes are all staged is ticked; one staged in part (changes in the index and in the work
// tree) shows a partial tick and is committed as the index holds it, never staged whole;
// unticking a file leaves it out of the commit (its staged changes are unstaged); ticking an
// unstaged file stages it whole.
class CommitFilesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { UrlRole = Qt::UserRole + 1, LetterRole, PartlyStagedRole };

    CommitFilesModel(const QFont &font, QObject *parent = nullptr);

    // The entries of the repository at `root`, ticked as the index has them.
    void setEntries(QList<GitFileEntry> entries, const QUrl &root = {});
    const QList<GitFileEntry> &entries() const { return m_entries; }

    const QSet<QUrl> &tickedSet() const { return m_ticked; }
    // The ticked files in the list's order (those staged in part among them).
    QList<QUrl> ticked() const;
    // A file staged in part is ticked with its staged part only: `on` keeps that part, off
    // leaves the file out.
    void setTicked(const QUrl &url, bool on);

    // What committing the ticks takes: the ticked files to stage whole (their work tree
    // differs from the index), and the unticked ones whose staged changes leave the index.
    QList<QUrl> toStage() const;
    QList<QUrl> toUnstage() const;

    // The badge: the work-tree letter, or the index letter when the work tree is unmodified;
    // " " when both are.
    static QString letter(const GitFileEntry &entry);
    // The entry has a change in the index.
    static bool isStaged(const GitFileEntry &entry);
    // It has changes in both the index and the work tree.
    static bool isPartlyStaged(const GitFileEntry &entry);
    // The row's text: the path under the repository's top, and "(partially staged)" after it
    // for a file staged in part.
    QString shownPath(const GitFileEntry &entry) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    void tickedChanged();

private:
    QFont m_font;
    QUrl m_root;
    QList<GitFileEntry> m_entries;
    QSet<QUrl> m_ticked;
    mutable QHash<QString, QIcon> m_badges; // by letter and colour
};

} // namespace Pelk
