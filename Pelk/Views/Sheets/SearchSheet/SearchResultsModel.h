#pragma once

#include "Search/SearchQuery.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUrl>

#include <optional>
#include <vector>

namespace Pelk {

// The search results grouped by the folder that holds each one: a header row per folder, then
// its results in arrival order. Folders are ordered by path in the user's order ignoring
// case; folders that compare equal keep the order they first appeared in. Rows are inserted
// as results arrive, never reordered, so the view keeps its place. Each row's size, kind and
// date are read off the main thread and filled in when they arrive.
class SearchResultsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        UrlRole,         // the result's URL, or the header's folder
        CountRole,       // header: the number of results of its folder
        IsDirectoryRole, // row: known to be a folder
        SizeTextRole,    // row: empty for folders and unknown sizes
        DateTextRole,    // row: empty when unknown
    };

    // Facts read of one result's item; absent ones are unknown.
    struct Facts
    {
        std::optional<qint64> size;
        bool isDirectory = false;
        std::optional<QDateTime> modified;
    };

    explicit SearchResultsModel(QObject *parent = nullptr);

    // The help text of a folder header.
    static QString revealHelp();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void clear();
    void append(const QList<SearchResult> &results);
    // The facts of items, as read by readFacts().
    void applyFacts(const QHash<QUrl, Facts> &facts);
    // Reads the facts of items (lstat: a link is shown as itself). Blocking.
    static QHash<QUrl, Facts> readFacts(const QList<QUrl> &urls);

    // The folders in their order with their results, as shown.
    QList<std::pair<QUrl, QList<QUrl>>> groupedResults() const;
    // The header row of the section that holds row (itself for a header).
    int headerRowOf(int row) const;

    // The clock the date texts are relative to (tests pin it).
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

private:
    struct Section
    {
        QUrl folder;
        QString path;
        QList<QUrl> results;
    };
    struct FlatRow
    {
        int section;
        int result; // -1: the header
    };

    void insertResult(const QUrl &url);
    void rebuildRows();
    QString sizeText(const QUrl &url) const;
    QString dateText(const QUrl &url) const;

    std::vector<Section> m_sections;
    QHash<QUrl, int> m_sectionOf; // folder to section index
    std::vector<FlatRow> m_rows;
    std::vector<int> m_sectionStart; // flat row of each section's header
    QHash<QUrl, Facts> m_facts;
    std::function<QDateTime()> m_now;
};

} // namespace Pelk
