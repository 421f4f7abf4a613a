#pragma once

#include "Git/GitFileEntry.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QUrl>

namespace Pelk {

// The left list of the staging view: the title row "Staged", one row per entry whose index
// holds a change, the title row "Working tree", one row per entry changed on disk, possibly
// changed (its bytes differ from the index, and only git's run of its filter can tell:
// GitFileEntry::unverifiedFilter; its glyph is the neutral "M", its tooltip and description
// say so) or not yet tracked; both in the order git listed them. A file in both sections has a row in each, with
// the same glyph. Rows show a checkbox (ticked in "Staged"), the status glyph and the path
// relative to the repository; ticking or unticking a row only asks for it (checkToggled): the
// rows change when the entries are read again.
class StagingFilesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        UrlRole = Qt::UserRole + 1, // QUrl; absent on a title row
        IsStagedRole,               // bool: a row of the "Staged" section
        IsTitleRole,                // bool
        StatusRole,                 // int(GitFileStatus): the glyph's status (unmodified where only possibly changed)
    };

    // Every row, titles too, is this high: the list lays out 10,000 rows at once.
    static constexpr int rowHeight = 20;

    StagingFilesModel(const QUrl &repoRoot, const QFont &font, QObject *parent = nullptr);

    void setEntries(QList<GitFileEntry> entries);
    const QList<GitFileEntry> &entries() const { return m_entries; }
    // Indexes into entries().
    const QList<int> &staged() const { return m_staged; }
    const QList<int> &unstaged() const { return m_unstaged; }
    // Whether the file is unmerged (listed once, under "Working tree").
    bool isConflicted(const QUrl &url) const;
    bool isStaged(const QUrl &url) const;

    // The rows that show this file (none, one, or one in each section).
    QList<int> rowsOf(const QUrl &url) const;
    // The entry of a row, or nothing for a title row.
    const GitFileEntry *entryAt(int row) const;
    bool isStagedRow(int row) const { return row > 0 && row <= m_staged.size(); }

    // The text of a file's row: its path below the repository root, or its last component
    // when it lies outside.
    static QString displayPath(const QUrl &repoRoot, const QUrl &url);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    // A row's checkbox was turned on (stage) or off (unstage).
    void checkToggled(const QUrl &url, bool stage);

private:
    int stagedTitleRow() const { return 0; }
    int unstagedTitleRow() const { return int(m_staged.size()) + 1; }
    QIcon glyphOf(const GitFileEntry &entry, bool stagedRow) const;

    QUrl m_repoRoot;
    QFont m_rowFont;
    QFont m_titleFont;
    QList<GitFileEntry> m_entries;
    QList<int> m_staged;
    QList<int> m_unstaged;
    QMultiHash<QUrl, int> m_entryOf; // the entries of a URL (a file no longer tracked has two)
    mutable QHash<QString, QIcon> m_glyphs; // by status and colours
};

} // namespace Pelk
