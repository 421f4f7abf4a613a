/*
 * Feeds a list view from the clipboard history, narrowed by a query, with shortened one-line
 * previews. A change of history or query runs reload, which rebuilds m_rows inside a model reset.
 * Previews are made when first asked for and kept by entry id. The history is held by reference
 * and must outlive the model.
 */
#include "ClipboardHistoryModel.h"

#include "Platform/RelativeTimeFormatter.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace Pelk {

ClipboardHistoryModel::ClipboardHistoryModel(ClipboardHistory &history, QObject *parent)
    : QAbstractListModel(parent), m_history(history), m_clock([] { return QDateTime::currentDateTime(); })
{
    reload();
    connect(&history, &ClipboardHistory::entriesChanged, this, &ClipboardHistoryModel::reload);
}

void ClipboardHistoryModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    reload();
}

QList<ClipboardHistory::Entry> ClipboardHistoryModel::filtered(const QList<ClipboardHistory::Entry> &entries, const QString &query)
{
    if (query.isEmpty())
        return entries;
    QList<ClipboardHistory::Entry> kept;
    for (const ClipboardHistory::Entry &entry : entries) {
        // The whole text is searched, so an entry can match on words its preview cuts off.
        if (entry.text.contains(query, Qt::CaseInsensitive))
            kept << entry;
    }
    return kept;
}

// Steps by whole graphemes, so a letter is not split from its accent. The walk goes on after the
// cut because the count must cover the whole text.
ClipboardHistoryModel::Preview ClipboardHistoryModel::preview(const QString &text)
{
    static const QString lineBreak = QStringLiteral(" \u23CE ");
    Preview result;
    qsizetype shown = 0; // characters of the replaced text so far
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        ++result.characters;
        if (!result.cut) {
            const QStringView cluster = QStringView(text).mid(start, end - start);
            // A line feed, or a carriage return and line feed together, is one line break.
            const bool breaks = cluster.contains(QLatin1Char('\n'));
            // A line break takes three places of the limit but adds one to the count. With one
            // place left, only its leading space fits and the next piece sets cut. Text that fills
            // the limit exactly is not cut.
            for (qsizetype piece = 0; piece < (breaks ? lineBreak.size() : 1); ++piece) {
                if (shown == previewCharacters) {
                    result.cut = true;
                    break;
                }
                if (breaks)
                    result.text += lineBreak.at(piece);
                else
                    result.text += cluster;
                ++shown;
            }
        }
        start = end;
    }
    if (result.cut)
        result.text += QChar(0x2026);
    return result;
}

QString ClipboardHistoryModel::detail(const QDateTime &recordedAt, const Preview &preview, const QDateTime &now)
{
    QString line = RelativeTimeFormatter::format(recordedAt, now);
    if (preview.cut)
        line += QStringLiteral(" \u00B7 %1 chars total").arg(preview.characters);
    return line;
}

void ClipboardHistoryModel::reload()
{
    beginResetModel();
    m_rows = filtered(m_history.entries(), m_query);
    QSet<QUuid> present;
    // Checked against the whole history, not the filtered rows, so entries a query hides keep
    // their previews.
    for (const ClipboardHistory::Entry &entry : m_history.entries())
        present.insert(entry.id);
    m_previews.removeIf([&present](QHash<QUuid, Preview>::iterator item) { return !present.contains(item.key()); });
    endResetModel();
}

int ClipboardHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// The reference points into m_previews and holds only until that hash next changes. An entry's
// text is taken to stay the same under its id.
const ClipboardHistoryModel::Preview &ClipboardHistoryModel::previewOf(const ClipboardHistory::Entry &entry) const
{
    auto found = m_previews.find(entry.id);
    if (found == m_previews.end())
        found = m_previews.insert(entry.id, preview(entry.text));
    return *found;
}

QVariant ClipboardHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ClipboardHistory::Entry &entry = m_rows.at(index.row());
    switch (role) {
    case IdRole: return entry.id;
    case TextRole: return entry.text;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case PreviewRole: return previewOf(entry).text;
    // Built at each request, not kept with the preview, because the time is worded relative to
    // now.
    case DetailRole: return detail(entry.recordedAt, previewOf(entry), m_clock());
    default: return {};
    }
}

} // namespace Pelk
