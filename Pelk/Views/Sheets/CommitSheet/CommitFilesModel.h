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

// The commit sheet's file list: one row per changed file, in git's order, with a checkbox
// (the files to stage and commit, none at first), a one-letter badge in the accent colour and
// the file's name.
class CommitFilesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { UrlRole = Qt::UserRole + 1, LetterRole };

    CommitFilesModel(const QFont &font, QObject *parent = nullptr);

    // The ticks stay with their files.
    void setEntries(QList<GitFileEntry> entries);
    const QList<GitFileEntry> &entries() const { return m_entries; }

    const QSet<QUrl> &tickedSet() const { return m_ticked; }
    // The ticked files in the list's order.
    QList<QUrl> ticked() const;
    void setTicked(const QUrl &url, bool on);

    // The badge: the work-tree letter, or the index letter when the work tree is unmodified;
    // " " when both are.
    static QString letter(const GitFileEntry &entry);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    void tickedChanged();

private:
    QFont m_font;
    QList<GitFileEntry> m_entries;
    QSet<QUrl> m_ticked;
    mutable QHash<QString, QIcon> m_badges; // by letter and colour
};

} // namespace Pelk
