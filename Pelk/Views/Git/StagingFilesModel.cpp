/*
 * Presents one list of git entries as two titled sections in a flat list model. setEntries() sorts
 * the entries' indexes into m_staged and m_unstaged, and the row arithmetic of entryAt() and
 * rowsOf() maps between rows and those lists. With S staged and U unstaged entries, row 0 is the
 * first title, rows 1 to S are staged, row S + 1 is the second title and U rows follow. data()
 * builds each row from its entry and section. Ticking a row only emits a signal; the lists change
 * through setEntries() alone.
 */
#include "StagingFilesModel.h"

#include "GitBadge.h"
#include "GitStatusGlyph.h"

#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/FileViews/GitBadgeStyle.h"

#include <QApplication>
#include <QDir>
#include <QSize>

#include <algorithm>

namespace Pelk {

namespace {

// An unmerged path is one thing to resolve, not a change that is half staged: it is listed
// once, under "Working tree", where staging it marks it resolved.
bool isConflict(const GitFileEntry &entry)
{
    // Both sides have to say conflicted; such an entry is kept out of the staged section and
    // enters the other through its work tree status.
    return entry.indexStatus == GitFileStatus::conflicted && entry.workTreeStatus == GitFileStatus::conflicted;
}

bool inStagedSection(const GitFileEntry &entry)
{
    return entry.indexStatus != GitFileStatus::unmodified && entry.indexStatus != GitFileStatus::untracked && !isConflict(entry);
}

// A file whose bytes differ from the index but that git reads through a filter: listed in the
// work tree's section, where staging it has git read it through the filter.
bool possiblyUnchanged(const GitFileEntry &entry)
{
    return entry.workTreeStatus == GitFileStatus::unmodified && !entry.unverifiedFilter.isEmpty();
}

QString possiblyUnchangedText(const GitFileEntry &entry)
{
    return QStringLiteral("possibly unchanged: git reads it through the filter \u201C") + FileNameCodec::display(entry.unverifiedFilter)
        + QStringLiteral("\u201D, which only staging runs");
}

} // namespace

StagingFilesModel::StagingFilesModel(const QUrl &repoRoot, const QFont &font, QObject *parent)
    : QAbstractListModel(parent)
    , m_repoRoot(repoRoot)
    , m_rowFont(PelkFont::mono(font, 11))
    , m_titleFont(PelkFont::caption(font))
{
    m_titleFont.setWeight(QFont::DemiBold);
}

void StagingFilesModel::setEntries(QList<GitFileEntry> entries)
{
    // Everything derived from the entries is rebuilt inside the reset, so views never see the
    // lists disagree. Pointers that entryAt() gave out earlier are no longer valid after this.
    beginResetModel();
    m_entries = std::move(entries);
    m_staged.clear();
    m_unstaged.clear();
    m_entryOf.clear();
    m_entryOf.reserve(m_entries.size());
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const GitFileEntry &entry = m_entries.at(i);
        // The two tests are independent, so one entry can land in both lists. If entry 0 is only
        // staged, 1 is both and 2 is only changed on disk, m_staged is {0, 1} and m_unstaged is
        // {1, 2}. Since i only grows, both lists are ascending, which the bisection in rowsOf()
        // relies on.
        if (inStagedSection(entry))
            m_staged << i;
        if (entry.workTreeStatus != GitFileStatus::unmodified || entry.indexStatus == GitFileStatus::untracked
            || possiblyUnchanged(entry))
            m_unstaged << i;
        m_entryOf.insert(entry.url, i);
    }
    endResetModel();
}

bool StagingFilesModel::isConflicted(const QUrl &url) const
{
    // Equal keys lie next to each other in the hash, so the walk ends at the first other key. One
    // matching entry is enough.
    for (auto found = m_entryOf.constFind(url); found != m_entryOf.constEnd() && found.key() == url; ++found) {
        if (isConflict(m_entries.at(*found)))
            return true;
    }
    return false;
}

bool StagingFilesModel::isStaged(const QUrl &url) const
{
    for (auto found = m_entryOf.constFind(url); found != m_entryOf.constEnd() && found.key() == url; ++found) {
        if (inStagedSection(m_entries.at(*found)))
            return true;
    }
    return false;
}

QList<int> StagingFilesModel::rowsOf(const QUrl &url) const
{
    QList<int> entries = m_entryOf.values(url);
    // The hash does not return the values in git's order; sorting them makes the rows of each
    // section ascend.
    std::sort(entries.begin(), entries.end());
    // The sections keep git's order, so an entry's place in each is found by bisection; the
    // rows come in the list's order.
    QList<int> stagedRows;
    QList<int> unstagedRows;
    // In the example of setEntries(), entry 1 is at place 1 of m_staged, so row 2, and at place 0
    // of m_unstaged. The second title is row 3, so its other row is 3 + 1 + 0 = 4.
    for (const int entry : entries) {
        const auto inStaged = std::lower_bound(m_staged.begin(), m_staged.end(), entry);
        if (inStaged != m_staged.end() && *inStaged == entry)
            stagedRows << 1 + int(inStaged - m_staged.begin());
        const auto inUnstaged = std::lower_bound(m_unstaged.begin(), m_unstaged.end(), entry);
        if (inUnstaged != m_unstaged.end() && *inUnstaged == entry)
            unstagedRows << unstagedTitleRow() + 1 + int(inUnstaged - m_unstaged.begin());
    }
    return stagedRows + unstagedRows;
}

const GitFileEntry *StagingFilesModel::entryAt(int row) const
{
    if (row > stagedTitleRow() && row < unstagedTitleRow())
        return &m_entries.at(m_staged.at(row - 1));
    // Negative for the second title and for anything above it, so titles and rows out of range
    // both end at nullptr.
    const int inUnstaged = row - unstagedTitleRow() - 1;
    if (inUnstaged >= 0 && inUnstaged < m_unstaged.size())
        return &m_entries.at(m_unstaged.at(inUnstaged));
    return nullptr;
}

QString StagingFilesModel::displayPath(const QUrl &repoRoot, const QUrl &url)
{
    const QString root = QDir::cleanPath(FileNameCodec::localPath(repoRoot));
    // The closing slash keeps a sibling such as "/work/repo2" from passing as part of
    // "/work/repo". A root of "/" already has it.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    const QString local = FileNameCodec::localPath(url);
    QString path = QDir::cleanPath(local);
    // cleanPath() drops the closing slash, so it is put back where the URL had one.
    if (local.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/'); // an untracked folder, as git lists it
    // The root itself is not longer than the prefix and is shown by its last component. Skipping
    // empty sections makes "/other/dir/" yield "dir" rather than nothing.
    const QString shown = path.startsWith(prefix) && path.size() > prefix.size() ? path.mid(prefix.size())
                                                                                 : path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    // Converted for display last, since the prefix has to be compared on the real paths.
    return FileNameCodec::display(shown);
}

QIcon StagingFilesModel::glyphOf(const GitFileEntry &entry, bool stagedRow) const
{
    // In the colours of the theme in use when the row is drawn; a possibly unchanged file in
    // the neutral colour, its change unclaimed.
    const bool unsure = !stagedRow && possiblyUnchanged(entry);
    const GitFileStatus status = unsure ? GitFileStatus::modified : GitBadge::dominantStatus(entry);
    const QColor colour = unsure ? PelkColor::secondary(QApplication::palette()) : GitBadgeStyle::colour(status, QApplication::palette());
    const QColor selected = QApplication::palette().color(QPalette::Active, QPalette::HighlightedText);
    // The key holds all that varies in an icon; the font is set once in the constructor. A change
    // of theme therefore finds no old icon under its new colours. The cache is mutable because
    // data() is const, and it outlives setEntries().
    const QString key = QString::number(int(status)) + colour.name(QColor::HexArgb) + selected.name(QColor::HexArgb);
    auto found = m_glyphs.constFind(key);
    if (found == m_glyphs.constEnd()) {
        const QIcon glyph = GitStatusGlyph::icon(GitBadge::letter(status).value_or(QString()), colour, m_rowFont, selected);
        found = m_glyphs.insert(key, glyph);
    }
    return *found;
}

int StagingFilesModel::rowCount(const QModelIndex &parent) const
{
    // Both titles are there even with no entries, so an empty model has two rows. A valid parent
    // has no children, as in any list.
    return parent.isValid() ? 0 : int(m_staged.size() + m_unstaged.size()) + 2;
}

QVariant StagingFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    // Answered before the entry is looked up, as the height is the same for titles and files.
    if (role == Qt::SizeHintRole)
        return QSize(0, rowHeight); // as wide as the list: long paths are cut in the middle
    const GitFileEntry *entry = entryAt(row);
    if (!entry) {
        switch (role) {
        case Qt::DisplayRole: return row == stagedTitleRow() ? QStringLiteral("Staged") : QStringLiteral("Working tree");
        case Qt::FontRole: return m_titleFont;
        case Qt::ForegroundRole: return PelkTokens::colour(PelkToken::secondary, QApplication::palette());
        case IsTitleRole: return true;
        // True for the "Staged" title as well, whereas isStagedRow() is false for row 0.
        case IsStagedRole: return row == stagedTitleRow();
        default: return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole: return displayPath(m_repoRoot, entry->url);
    case Qt::ToolTipRole:
        if (!isStagedRow(row) && possiblyUnchanged(*entry))
            return QString(displayPath(m_repoRoot, entry->url) + QStringLiteral("\n") + possiblyUnchangedText(*entry));
        return displayPath(m_repoRoot, entry->url);
    case Qt::DecorationRole: return glyphOf(*entry, isStagedRow(row));
    case Qt::CheckStateRole: return isStagedRow(row) ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole: return m_rowFont;
    case UrlRole: return entry->url;
    case IsStagedRole: return isStagedRow(row);
    case IsTitleRole: return false;
    // The entry's own status, even where glyphOf() draws a possibly unchanged file as modified.
    case StatusRole: return int(GitBadge::dominantStatus(*entry));
    case Qt::AccessibleDescriptionRole:
        // Tested first, so a conflict is not described as merely "Not staged".
        if (isConflict(*entry))
            return QStringLiteral("Conflicted: not merged yet");
        if (!isStagedRow(row) && possiblyUnchanged(*entry))
            return QString(QStringLiteral("Not staged, ") + possiblyUnchangedText(*entry));
        return QString((isStagedRow(row) ? QStringLiteral("Staged, ") : QStringLiteral("Not staged, "))
                       + GitFileStatusText::rawValue(GitBadge::dominantStatus(*entry)));
    default: return {};
    }
}

Qt::ItemFlags StagingFilesModel::flags(const QModelIndex &index) const
{
    // A title row can be neither chosen nor ticked, and the keys pass over it.
    if (!index.isValid() || !entryAt(index.row()))
        return Qt::NoItemFlags;
    // The checkable flag is what lets the standard delegate pass a click on the box to setData().
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool StagingFilesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const GitFileEntry *entry = index.isValid() ? entryAt(index.row()) : nullptr;
    if (!entry || role != Qt::CheckStateRole)
        return false;
    const bool on = value.toInt() == Qt::Checked;
    // The section already is the tick's state, so asking for the same state again sends no
    // request.
    if (on == isStagedRow(index.row()))
        return false;
    // A receiver may call setEntries() at once, which would invalidate `entry`; it must not be
    // used after this.
    Q_EMIT checkToggled(entry->url, on);
    return false; // the row shows what git reports, once read again
}

} // namespace Pelk
