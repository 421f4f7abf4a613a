/*
 * Holds the blamed lines and the commit subjects, and works out the other columns when the view
 * asks for them. setContents() replaces both and measures the widest line in the same pass, so
 * maxTextColumns() costs nothing per row.
 */
#include "BlameRowsModel.h"

#include "DiffRowsModel.h"

#include "Platform/RelativeTimeFormatter.h"

namespace Pelk {

BlameRowsModel::BlameRowsModel(QObject *parent)
    : QAbstractListModel(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
}

void BlameRowsModel::setContents(QList<BlameLine> lines, QHash<QString, QString> subjects)
{
    beginResetModel();
    m_lines = std::move(lines);
    m_subjects = std::move(subjects);
    // Starts again from 0, so shorter contents narrow the scroll range.
    m_maxColumns = 0;
    // size() already counts a tab as one, hence tabWidth - 1 more: at a width of 4, a tab and one
    // letter would count as 2 + 3 = 5.
    for (const BlameLine &line : m_lines) {
        // A tab counts as the most it can take; this only widens the scroll range.
        const int columns = int(line.content.size() + line.content.count(QLatin1Char('\t')) * (DiffRowsModel::tabWidth - 1));
        m_maxColumns = std::max(m_maxColumns, columns);
    }
    endResetModel();
}

// A hash value of 29 gives level 5. Different commits can share a level.
int BlameRowsModel::tintLevel(const QString &sha)
{
    // qHash is unsigned: every value, whatever its seed, lands on one of the eight levels.
    return int(qHash(sha) % 8);
}

int BlameRowsModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant BlameRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const BlameLine &line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return DiffRowsModel::expandTabs(line.content);
    case Qt::AccessibleTextRole:
        return QString(QString::number(line.line) + QLatin1Char(' ') + line.sha.left(8) + QLatin1Char(' ') + line.author
                       + QStringLiteral(": ") + line.content);
    case ShaRole: return line.sha;
    case ShortShaRole: return line.sha.left(8);
    case AuthorRole: return line.author;
    case AgeRole:
        // The clock is read at each request, so an age is current whenever its row is painted.
        return RelativeTimeFormatter::format(line.date, m_clock(), RelativeTimeFormatter::UnitsStyle::abbreviatedUnits);
    case LineNumberRole: return line.line;
    case HashToolTipRole: return m_subjects.value(line.sha, line.sha);
    case TintRole: return tintLevel(line.sha);
    default: return {};
    }
}

} // namespace Pelk
