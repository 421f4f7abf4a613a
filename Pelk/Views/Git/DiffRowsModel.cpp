/*
 * Turns one diff text into rows for list views and answers for them on demand. The parsed lines
 * are places within the raw bytes, so text and lines are replaced together inside one model reset.
 * A change of the text or of the cap goes through reset(), which drops what was worked out from
 * the shown lines: the side-by-side pairs and the widest line. data() asks lineAt() which line a
 * cell stands for, directly by row in the unified layout and through the pairs side by side.
 */
#include "DiffRowsModel.h"

#include <algorithm>
#include <span>

namespace Pelk {

DiffRowsModel::DiffRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

// Runs the change between the begin and end signals, so views drop their indexes before the lines
// move. The pairs hold indexes into the old shown lines and must be made again after the change,
// before views ask for rows.
void DiffRowsModel::reset(const std::function<void()> &change)
{
    beginResetModel();
    change();
    m_paired = false;
    m_pairs = SideBySideColumns();
    m_maxColumns = -1;
    pairIfNeeded();
    endResetModel();
}

void DiffRowsModel::setDiff(const QByteArray &raw)
{
    setDiff(raw, parseDiff(raw));
}

void DiffRowsModel::setDiff(const QByteArray &raw, QList<ParsedDiffLine> lines)
{
    reset([&] {
        m_raw = raw;
        m_lines = std::move(lines);
    });
}

void DiffRowsModel::setShowAll(bool showAll)
{
    if (m_showAll == showAll)
        return;
    reset([&] { m_showAll = showAll; });
}

void DiffRowsModel::setSideBySide(bool sideBySide)
{
    if (m_sideBySide == sideBySide)
        return;
    // The pairs of the shown lines are made when first needed and kept for this text.
    beginResetModel();
    // The shown lines stay the same here, so the measured width and pairs made earlier remain
    // valid and reset() is not needed.
    m_sideBySide = sideBySide;
    pairIfNeeded();
    endResetModel();
}

void DiffRowsModel::pairIfNeeded()
{
    if (!m_sideBySide || m_paired)
        return;
    // Only the shown lines are paired, so showing all of them later has to pair again.
    m_pairs = pairForSideBySide(std::span<const ParsedDiffLine>(m_lines.constData(), std::size_t(shownLineCount())));
    m_paired = true;
}

void DiffRowsModel::setBlame(const QHash<int, BlameLine> &byNewLine, bool visible)
{
    // Read before the entries are replaced: switching blame off must signal too, and by then
    // blameShown() is already false.
    const bool wasShown = blameShown();
    m_blame = byNewLine;
    m_blameVisible = visible;
    // The cell changes every row's width: the views lay their rows out again.
    if (wasShown || blameShown()) {
        Q_EMIT layoutAboutToBeChanged();
        Q_EMIT layoutChanged();
    }
}

int DiffRowsModel::shownLineCount() const
{
    const int all = int(m_lines.size());
    return m_showAll ? all : std::min(all, lineCap);
}

const BlameLine *DiffRowsModel::blameFor(const ParsedDiffLine &line) const
{
    if (line.kind != ParsedDiffLine::Kind::context || line.newNumber < 0)
        return nullptr;
    // The result points into m_blame and is good only until the next setBlame().
    const auto found = m_blame.constFind(line.newNumber);
    return found == m_blame.constEnd() ? nullptr : &found.value();
}

const ParsedDiffLine *DiffRowsModel::lineAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return nullptr;
    qint32 at = index.row();
    // A negative entry in the pairs marks a filler.
    if (m_sideBySide)
        at = index.column() == 0 ? m_pairs.before.at(index.row()) : m_pairs.after.at(index.row());
    return at < 0 ? nullptr : &m_lines.at(at);
}

int DiffRowsModel::maxTextColumns() const
{
    if (m_maxColumns >= 0)
        return m_maxColumns;
    // Bytes over-count characters that take several, which only widens the scroll range;
    // a tab counts as the most it can take.
    int widest = 0;
    const int shown = shownLineCount();
    for (int i = 0; i < shown; ++i) {
        const ParsedDiffLine &line = m_lines.at(i);
        int columns = line.length;
        // Tabs are counted only if the line could win with nothing but tabs. With a widest of 100,
        // 20 bytes reach 80 at most and are skipped; 30 bytes could reach 120, and with two tabs
        // they count as 30 + 2 * 3 = 36.
        if (qint64(columns) * tabWidth > widest)
            columns += int(line.bytes(m_raw).count('\t')) * (tabWidth - 1);
        widest = std::max(widest, columns);
    }
    m_maxColumns = widest;
    return widest;
}

QString DiffRowsModel::expandTabs(const QString &text)
{
    if (!text.contains(QLatin1Char('\t')))
        return text;
    QString expanded;
    expanded.reserve(text.size() + 16);
    for (const QChar c : text) {
        // A tab fills up to the next multiple of tabWidth: after "ab" it adds 2 spaces, after four
        // characters it adds 4.
        if (c == QLatin1Char('\t'))
            expanded.append(QString(tabWidth - int(expanded.size() % tabWidth), QLatin1Char(' ')));
        else
            expanded.append(c);
    }
    return expanded;
}

int DiffRowsModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_sideBySide ? int(m_pairs.before.size()) : shownLineCount();
}

int DiffRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (m_sideBySide ? 2 : 1);
}

QVariant DiffRowsModel::data(const QModelIndex &index, int role) const
{
    const ParsedDiffLine *line = lineAt(index);
    // Answered before the null check, because a filler is a cell without a line.
    if (role == FillerRole)
        return line == nullptr;
    if (!line)
        return {};
    switch (role) {
    case Qt::DisplayRole: return expandTabs(line->displayText(m_raw));
    case KindRole: return int(line->kind);
    case OldLineRole: return line->oldNumber < 0 ? QVariant() : QVariant(line->oldNumber);
    case NewLineRole: return line->newNumber < 0 ? QVariant() : QVariant(line->newNumber);
    case BlameTextRole: {
        const BlameLine *blame = blameFor(*line);
        return blame ? blame->sha.left(7) + QLatin1Char(' ') + blame->author : QStringLiteral("·");
    }
    case BlameToolTipRole: {
        const BlameLine *blame = blameFor(*line);
        return blame ? QVariant(blame->author + QStringLiteral(" · ") + blame->sha) : QVariant();
    }
    default: return {};
    }
}

} // namespace Pelk
