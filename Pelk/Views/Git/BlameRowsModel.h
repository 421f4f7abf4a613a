#pragma once

#include "Git/BlameLine.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>

namespace Pelk {

// The rows of the blame view, one per line of the file in file order. Display is the line's
// text with its tabs expanded; the roles give the other columns.
class BlameRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        ShaRole = Qt::UserRole + 1, // the full hash
        ShortShaRole,               // its first 8 characters
        AuthorRole,
        AgeRole,                    // the author time relative to now, in abbreviated units
        LineNumberRole,             // int
        HashToolTipRole,            // the commit's subject when known, else the full hash
        TintRole,                   // int 0 to 7: the band of the row's commit
    };

    explicit BlameRowsModel(QObject *parent = nullptr);

    // Resets the rows.
    void setContents(QList<BlameLine> lines, QHash<QString, QString> subjects);
    const QList<BlameLine> &lines() const { return m_lines; }
    const QHash<QString, QString> &subjects() const { return m_subjects; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The widest line in character columns (tabs expanded), for the horizontal extent.
    int maxTextColumns() const { return m_maxColumns; }
    // The band of a commit: one of eight levels, the same for every line of that commit.
    static int tintLevel(const QString &sha);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<BlameLine> m_lines;
    QHash<QString, QString> m_subjects;
    int m_maxColumns = 0;
    std::function<QDateTime()> m_clock;
};

} // namespace Pelk
