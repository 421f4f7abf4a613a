#include "CommitFilesModel.h"

#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/Git/DiffSheetParts.h"
#include "Views/Git/GitBadge.h"
#include "Views/Git/GitStatusGlyph.h"

#include <QApplication>

namespace Pelk {

CommitFilesModel::CommitFilesModel(const QFont &font, QObject *parent)
    : QAbstractListModel(parent), m_font(PelkFont::caption(font))
{
}

void CommitFilesModel::setEntries(QList<GitFileEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

QList<QUrl> CommitFilesModel::ticked() const
{
    QList<QUrl> urls;
    for (const GitFileEntry &entry : m_entries) {
        if (m_ticked.contains(entry.url))
            urls << entry.url;
    }
    return urls;
}

void CommitFilesModel::setTicked(const QUrl &url, bool on)
{
    if (m_ticked.contains(url) == on)
        return;
    if (on)
        m_ticked.insert(url);
    else
        m_ticked.remove(url);
    for (int row = 0; row < int(m_entries.size()); ++row) {
        if (m_entries.at(row).url == url)
            Q_EMIT dataChanged(index(row), index(row), {Qt::CheckStateRole});
    }
    Q_EMIT tickedChanged();
}

QString CommitFilesModel::letter(const GitFileEntry &entry)
{
    return GitBadge::letter(GitBadge::dominantStatus(entry)).value_or(QStringLiteral(" "));
}

int CommitFilesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant CommitFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const GitFileEntry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return DiffSheetParts::lastComponent(entry.url);
    case Qt::DecorationRole: {
        // In the accent of the theme in use when the row is drawn.
        const QString shown = letter(entry);
        const QColor accent = PelkTokens::colour(PelkToken::accent, QApplication::palette());
        const QString key = shown + accent.name(QColor::HexArgb);
        auto found = m_badges.constFind(key);
        if (found == m_badges.constEnd())
            found = m_badges.insert(key, GitStatusGlyph::icon(shown, accent, m_font));
        return *found;
    }
    case Qt::CheckStateRole: return m_ticked.contains(entry.url) ? Qt::Checked : Qt::Unchecked;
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool CommitFilesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_entries.size() || role != Qt::CheckStateRole)
        return false;
    setTicked(m_entries.at(index.row()).url, value.toInt() == Qt::Checked);
    return true;
}

} // namespace Pelk
