/*
 * Keeps a filtered copy of the store's snippets as list rows. A new query or a change in the store
 * both end in reload(), which filters the whole list again, so the rows never get patched one by
 * one.
 */
#include "SnippetsModel.h"

#include "Models/SnippetsStore/SnippetsStore.h"

namespace Pelk {

SnippetsModel::SnippetsModel(SnippetsStore &store, QObject *parent) : QAbstractListModel(parent), m_store(store)
{
    reload();
    connect(&store, &SnippetsStore::snippetsChanged, this, &SnippetsModel::reload);
}

void SnippetsModel::setQuery(const QString &query)
{
    // Setting the same query again must not reset the model, since a reset makes views drop their
    // selection and current row.
    if (query == m_query)
        return;
    m_query = query;
    reload();
}

QList<Snippet> SnippetsModel::filtered(const QList<Snippet> &snippets, const QString &query)
{
    // An empty query keeps the whole list.
    if (query.isEmpty())
        return snippets;
    QList<Snippet> kept;
    for (const Snippet &snippet : snippets) {
        if (snippet.trigger.contains(query, Qt::CaseInsensitive) || snippet.body.contains(query, Qt::CaseInsensitive)
            || snippet.note.contains(query, Qt::CaseInsensitive))
            kept << snippet;
    }
    return kept;
}

void SnippetsModel::reload()
{
    beginResetModel();
    m_rows = filtered(m_store.snippets(), m_query);
    endResetModel();
}

int SnippetsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SnippetsModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end give an empty value, as do unknown roles below.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Snippet &snippet = m_rows.at(index.row());
    switch (role) {
    case IdRole: return snippet.id;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case TriggerRole: return snippet.trigger;
    case BodyRole: return snippet.body;
    case NoteRole: return snippet.note;
    default: return {};
    }
}

} // namespace Pelk
