#pragma once

#include "Models/SnippetsStore/Snippet.h"

#include <QAbstractListModel>
#include <QList>

namespace Pelk {

class SnippetsStore;

// The store's snippets whose trigger, body or note contains the query (any case; the query is
// not trimmed), in the store's order, for the snippets sheet. Follows the store live.
class SnippetsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TriggerRole, BodyRole, NoteRole };

    explicit SnippetsModel(SnippetsStore &store, QObject *parent = nullptr);

    void setQuery(const QString &query);
    const QString &query() const { return m_query; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const Snippet &snippetAt(int row) const { return m_rows.at(row); }

    static QList<Snippet> filtered(const QList<Snippet> &snippets, const QString &query);

private:
    void reload();

    SnippetsStore &m_store;
    QString m_query;
    QList<Snippet> m_rows;
};

} // namespace Pelk
