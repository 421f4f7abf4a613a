/*
 * Turns a list of git entries into checkable rows and works out which index changes the ticks ask
 * for. Loading entries derives the ticks from the index; after that clicks arrive through setData
 * and end in setTicked, which updates the set of ticked URLs and signals both the view and the
 * sheet. When committing, the sheet stages one derived list, unstages the other and passes the
 * ticked files as the only ones the commit may hold. The entries themselves do not change with a
 * tick, so they must be loaded again to show a changed index.
 */
#include "CommitFilesModel.h"

#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/Git/DiffSheetParts.h"
#include "Views/Git/GitBadge.h"
#include "Views/Git/GitStatusGlyph.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PathNames.h"

#include <QApplication>

namespace Pelk {

CommitFilesModel::CommitFilesModel(const QFont &font, QObject *parent)
    : QAbstractListModel(parent), m_font(PelkFont::caption(font))
{
}

// Replaces the ticks along with the entries, so choices made since the last load are lost. The
// signal comes after the reset has ended, when listeners can read rows and ticks that agree.
void CommitFilesModel::setEntries(QList<GitFileEntry> entries, const QUrl &root)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_root = root;
    m_ticked.clear();
    for (const GitFileEntry &entry : std::as_const(m_entries)) {
        if (isStaged(entry))
            m_ticked.insert(entry.url);
    }
    endResetModel();
    Q_EMIT tickedChanged();
}

// Walks the entries because the set has no stable order.
QList<QUrl> CommitFilesModel::ticked() const
{
    QList<QUrl> urls;
    for (const GitFileEntry &entry : m_entries) {
        if (m_ticked.contains(entry.url))
            urls << entry.url;
    }
    return urls;
}

// Modified only in the work tree: staged. Added to the index with a clean work tree and no
// unverified filter: left out, as the index already has it. Modified in both: left out, since
// staging would pull in the work-tree part as well.
QList<QUrl> CommitFilesModel::toStage() const
{
    QList<QUrl> urls;
    for (const GitFileEntry &entry : m_entries) {
        // A possibly unchanged file is staged too: git add reads it through its filter.
        if (m_ticked.contains(entry.url) && !isPartlyStaged(entry)
            && (entry.workTreeStatus != GitFileStatus::unmodified || !entry.unverifiedFilter.isEmpty()))
            urls << entry.url;
    }
    return urls;
}

// A partly staged file that is unticked is listed too; only its index side matters here.
QList<QUrl> CommitFilesModel::toUnstage() const
{
    QList<QUrl> urls;
    for (const GitFileEntry &entry : m_entries) {
        if (!m_ticked.contains(entry.url) && isStaged(entry))
            urls << entry.url;
    }
    return urls;
}

void CommitFilesModel::setTicked(const QUrl &url, bool on)
{
    // No change means no signals, so setting the same state twice does not refresh the sheet
    // again.
    if (m_ticked.contains(url) == on)
        return;
    if (on)
        m_ticked.insert(url);
    else
        m_ticked.remove(url);
    for (int row = 0; row < int(m_entries.size()); ++row) {
        // Only the check state is announced: path, badge and tooltip come from the entry and do
        // not depend on the tick.
        if (m_entries.at(row).url == url)
            Q_EMIT dataChanged(index(row), index(row), {Qt::CheckStateRole});
    }
    Q_EMIT tickedChanged();
}

bool CommitFilesModel::isStaged(const GitFileEntry &entry)
{
    // Any status not named here counts as not staged, so such a file starts unticked and is not
    // unstaged.
    switch (entry.indexStatus) {
    case GitFileStatus::modified:
    case GitFileStatus::added:
    case GitFileStatus::deleted:
    case GitFileStatus::renamed:
    case GitFileStatus::copied: return true;
    default: return false;
    }
}

bool CommitFilesModel::isPartlyStaged(const GitFileEntry &entry)
{
    return isStaged(entry) && entry.workTreeStatus != GitFileStatus::unmodified;
}

QString CommitFilesModel::shownPath(const GitFileEntry &entry) const
{
    QString path = FileNameCodec::display(FileNameCodec::localPath(entry.url));
    if (!m_root.isEmpty()) {
        // Exactly one slash ends the prefix: with the root /work/app, /work/app/src/a.c becomes
        // src/a.c, while /work/app2/a.c does not match and keeps its full path.
        const QString top = PathNames::withoutTrailingSlashes(FileNameCodec::display(FileNameCodec::localPath(m_root))) + QLatin1Char('/');
        if (path.startsWith(top))
            path = path.mid(top.size());
    } else {
        path = DiffSheetParts::lastComponent(entry.url);
    }
    // The partial note wins over the filter note, which appears only when nothing of the file is
    // staged.
    if (isPartlyStaged(entry))
        return path + QStringLiteral("  (partially staged)");
    if (!isStaged(entry) && !entry.unverifiedFilter.isEmpty())
        return path + QStringLiteral("  (possibly unchanged: filter \u201C") + FileNameCodec::display(entry.unverifiedFilter)
            + QStringLiteral("\u201D)");
    return path;
}

QString CommitFilesModel::letter(const GitFileEntry &entry)
{
    return GitBadge::letter(GitBadge::dominantStatus(entry)).value_or(QStringLiteral(" "));
}

int CommitFilesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant CommitFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const GitFileEntry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return shownPath(entry);
    case Qt::DecorationRole: {
        // In the accent of the theme in use when the row is drawn; on a selected row in the
        // selection's text colour, as the accent is the selection's own colour.
        const QString shown = letter(entry);
        const QColor accent = PelkTokens::colour(PelkToken::accent, QApplication::palette());
        const QColor selected = QApplication::palette().color(QPalette::Active, QPalette::HighlightedText);
        // The key joins letter and both colours, as in "M#ff3366cc#ffffffff", so a theme change
        // misses the cache and draws a new badge. The font is left out because it is fixed at
        // construction.
        const QString key = shown + accent.name(QColor::HexArgb) + selected.name(QColor::HexArgb);
        auto found = m_badges.constFind(key);
        if (found == m_badges.constEnd())
            found = m_badges.insert(key, GitStatusGlyph::icon(shown, accent, m_font, selected));
        return *found;
    }
    case Qt::CheckStateRole:
        // Tested before the partial state, so a partly staged file that was taken out shows an
        // empty box.
        if (!m_ticked.contains(entry.url))
            return Qt::Unchecked;
        return isPartlyStaged(entry) ? Qt::PartiallyChecked : Qt::Checked;
    case Qt::ToolTipRole:
        return isPartlyStaged(entry) ? QStringLiteral("Partially staged: the commit takes the staged changes only.") : QVariant();
    case PartlyStagedRole: return isPartlyStaged(entry);
    case Qt::FontRole: return m_font;
    case UrlRole: return entry.url;
    case LetterRole: return letter(entry);
    default: return {};
    }
}

Qt::ItemFlags CommitFilesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsUserTristate the standard delegate sends Checked for a partial box, which
    // setData relies on.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool CommitFilesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_entries.size() || role != Qt::CheckStateRole)
        return false;
    // A click on a partial tick asks for a full one; it takes the file out, and the next
    // brings the staged part back (the file is never staged whole from here).
    const GitFileEntry &entry = m_entries.at(index.row());
    // Partly staged and ticked: Checked arrives, the second condition fails, and the file is
    // unticked. On the next click Checked arrives again, but the file is no longer in the set, so
    // it is ticked. Code that wants a given state whatever the current one calls setTicked
    // instead.
    const bool on = value.toInt() != Qt::Unchecked && !(isPartlyStaged(entry) && m_ticked.contains(entry.url));
    setTicked(entry.url, on);
    return true;
}

} // namespace Pelk
