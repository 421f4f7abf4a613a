#pragma once

#include "Models/ClipboardHistory/ClipboardHistory.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>

namespace Pelk {

// The clipboard history's entries that contain the query (any case; the query is not trimmed),
// newest first, for the clipboard history sheet. Follows the history live. Texts are counted in
// user-perceived characters, so a cut never splits an accent or an emoji.
class ClipboardHistoryModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, PreviewRole, DetailRole };

    static constexpr qsizetype previewCharacters = 220;

    // A row's first line: the text with each line break as " ⏎ ", cut after 220 characters with
    // "…" when longer; characters counts the text as copied.
    struct Preview
    {
        QString text;
        bool cut = false;
        qsizetype characters = 0;
    };

    explicit ClipboardHistoryModel(ClipboardHistory &history, QObject *parent = nullptr);

    void setQuery(const QString &query);
    const QString &query() const { return m_query; }
    // The clock the relative times are measured from (tests pin it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const ClipboardHistory::Entry &entryAt(int row) const { return m_rows.at(row); }

    static QList<ClipboardHistory::Entry> filtered(const QList<ClipboardHistory::Entry> &entries, const QString &query);
    static Preview preview(const QString &text);
    // "5 min. ago", and for a cut preview " · 221 chars total" after it.
    static QString detail(const QDateTime &recordedAt, const Preview &preview, const QDateTime &now);

private:
    void reload();
    const Preview &previewOf(const ClipboardHistory::Entry &entry) const;

    ClipboardHistory &m_history;
    QString m_query;
    QList<ClipboardHistory::Entry> m_rows;
    mutable QHash<QUuid, Preview> m_previews; // texts can be long: each is measured once
    std::function<QDateTime()> m_clock;
};

} // namespace Pelk
