/*
 * Keeps search results grouped by folder and presents the groups to a list view as one flat run of
 * rows. The sections hold the data; the flat rows and the section starts are derived from them and
 * rebuilt on each insertion, so a row number leads to its section without a search. Results come
 * in through append(), while sizes, kinds and dates follow through applyFacts(), from a
 * readFacts() call that can run on another thread because it touches no member. Facts are keyed by
 * URL, so they stay right when rows move.
 */
#include "SearchResultsModel.h"

#include "SearchRowTexts.h"

#include "Platform/Collation.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileNameCodec.h"
#include "Platform/RelativeTimeFormatter.h"
#include "Views/FileList/FileRowTexts.h"


#include <sys/stat.h>

namespace Pelk {

QString SearchResultsModel::revealHelp()
{
    return DesktopTerms::text(QStringLiteral("Double-click to reveal in Finder"));
}

SearchResultsModel::SearchResultsModel(QObject *parent)
    : QAbstractListModel(parent), m_now([] { return QDateTime::currentDateTime(); })
{
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const FlatRow &row = m_rows[size_t(index.row())];
    const Section &section = m_sections[size_t(row.section)];
    // A negative result index marks the header, whose URL is the folder itself, so UrlRole serves
    // both kinds of rows.
    const bool isHeader = row.result < 0;
    const QUrl url = isHeader ? section.folder : section.results.at(row.result);
    switch (role) {
    case IsHeaderRole:
        return isHeader;
    case UrlRole:
        return url;
    case Qt::DisplayRole:
        return isHeader ? section.path : url.fileName();
    case Qt::ToolTipRole:
        return isHeader ? QVariant(revealHelp()) : QVariant();
    case CountRole:
        return isHeader ? QVariant(int(section.results.size())) : QVariant();
    case IsDirectoryRole:
        // value() gives default facts for a URL it does not know, so a row counts as no folder
        // until its facts arrive.
        return !isHeader && m_facts.value(url).isDirectory;
    case SizeTextRole:
        return isHeader ? QString() : sizeText(url);
    case DateTextRole:
        return isHeader ? QString() : dateText(url);
    default:
        return {};
    }
}

QString SearchResultsModel::sizeText(const QUrl &url) const
{
    const auto it = m_facts.constFind(url);
    if (it == m_facts.constEnd() || it->isDirectory || !it->size)
        return {};
    return FileRowText::byteCount(*it->size);
}

QString SearchResultsModel::dateText(const QUrl &url) const
{
    const auto it = m_facts.constFind(url);
    if (it == m_facts.constEnd() || !it->modified)
        return {};
    return RelativeTimeFormatter::format(*it->modified, m_now());
}

void SearchResultsModel::clear()
{
    beginResetModel();
    m_sections.clear();
    m_sectionOf.clear();
    m_rows.clear();
    m_sectionStart.clear();
    m_facts.clear();
    endResetModel();
}

void SearchResultsModel::append(const QList<SearchResult> &results)
{
    for (const SearchResult &result : results)
        insertResult(result.url);
}

// One result: a row at the end of its folder's section, or a new section (header and row)
// after every folder that sorts before it or equal to it.
void SearchResultsModel::insertResult(const QUrl &url)
{
    const QUrl folder = SearchRowTexts::folderOf(url);
    if (const auto it = m_sectionOf.constFind(folder); it != m_sectionOf.constEnd()) {
        const int index = *it;
        // The new row goes after the header and the results already there: with the header at row
        // 0 and two results, 0 + 1 + 2 gives row 3, where the next folder's header stood.
        const int at = m_sectionStart[size_t(index)] + 1 + int(m_sections[size_t(index)].results.size());
        beginInsertRows({}, at, at);
        m_sections[size_t(index)].results.push_back(url);
        rebuildRows();
        endInsertRows();
        // The header row stays where it is but its count has grown, so the view has to be told to
        // repaint it.
        const QModelIndex header = this->index(m_sectionStart[size_t(index)]);
        Q_EMIT dataChanged(header, header, {CountRole});
        return;
    }
    const QString path = SearchRowTexts::displayPath(folder);
    const QString sortPath = FileNameCodec::localPath(folder);
    int position = int(m_sections.size());
    for (int i = 0; i < int(m_sections.size()); ++i) {
        // The full path is compared, not the one shortened with "~". Strictly less puts a folder
        // after its equals; with /a and /c listed, /b stops at index 1.
        if (Collation::compare(sortPath, FileNameCodec::localPath(m_sections[size_t(i)].folder)) < 0) {
            position = i;
            break;
        }
    }
    const int at = position < int(m_sections.size()) ? m_sectionStart[size_t(position)] : int(m_rows.size());
    // The header and its first result arrive as one insertion of two rows, so a header is never
    // listed without a result.
    beginInsertRows({}, at, at + 1);
    m_sections.insert(m_sections.begin() + position, Section{folder, path, {url}});
    // Sections behind the new one have moved up by one index, so the whole map is written anew.
    m_sectionOf.clear();
    for (int i = 0; i < int(m_sections.size()); ++i)
        m_sectionOf.insert(m_sections[size_t(i)].folder, i);
    rebuildRows();
    endInsertRows();
}

void SearchResultsModel::rebuildRows()
{
    // Two sections with two results and one result give the rows {0,-1} {0,0} {0,1} {1,-1} {1,0}
    // and the starts 0 and 3.
    m_rows.clear();
    m_sectionStart.clear();
    for (int s = 0; s < int(m_sections.size()); ++s) {
        m_sectionStart.push_back(int(m_rows.size()));
        m_rows.push_back({s, -1});
        for (int r = 0; r < int(m_sections[size_t(s)].results.size()); ++r)
            m_rows.push_back({s, r});
    }
}

void SearchResultsModel::applyFacts(const QHash<QUrl, Facts> &facts)
{
    // Facts that arrive while the list is empty, as after clear(), are dropped; the range below
    // also needs at least one row.
    if (facts.isEmpty() || m_rows.empty())
        return;
    for (auto it = facts.constBegin(); it != facts.constEnd(); ++it)
        m_facts.insert(it.key(), it.value());
    Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {IsDirectoryRole, SizeTextRole, DateTextRole});
}

QHash<QUrl, SearchResultsModel::Facts> SearchResultsModel::readFacts(const QList<QUrl> &urls)
{
    QHash<QUrl, Facts> facts;
    for (const QUrl &url : urls) {
        struct stat st;
        if (!url.isLocalFile() || ::lstat(FileNameCodec::encode(FileNameCodec::localPath(url)).constData(), &st) != 0) {
            // An item that cannot be read still gets an entry, with size and date unknown.
            facts.insert(url, Facts{});
            continue;
        }
        Facts known;
        known.size = qint64(st.st_size);
        known.isDirectory = S_ISDIR(st.st_mode);
        // Whole milliseconds: 5 s and 250,000,000 ns become 5000 + 250 = 5250.
        known.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
        facts.insert(url, known);
    }
    return facts;
}

QList<std::pair<QUrl, QList<QUrl>>> SearchResultsModel::groupedResults() const
{
    QList<std::pair<QUrl, QList<QUrl>>> groups;
    for (const Section &section : m_sections)
        groups.push_back({section.folder, section.results});
    return groups;
}

int SearchResultsModel::headerRowOf(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return -1;
    return m_sectionStart[size_t(m_rows[size_t(row)].section)];
}

} // namespace Pelk
