#pragma once

#include <QListView>
#include <QStyledItemDelegate>
#include <QUrl>

namespace Pelk {

class SearchResultsModel;

// Draws the two kinds of rows of the results list: folder headers and result rows.
class SearchResultsDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int headerHeight = 26;
    static constexpr int rowHeight = 26;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static void paintHeader(QPainter *painter, const QRect &rect, const QPalette &palette, const QFont &font,
                            const QString &path, int count);
    static void paintRow(QPainter *painter, const QRect &rect, const QPalette &palette, const QFont &font,
                         const QModelIndex &index);
};

// The results list: sections per folder whose header stays pinned at the top while its rows
// scroll, the empty-state text when nothing was found and nothing is running, and double
// clicks (a header reveals its folder, a row opens its item). A single click does nothing.
class SearchResultsView : public QListView
{
    Q_OBJECT
public:
    explicit SearchResultsView(SearchResultsModel *model, QWidget *parent = nullptr);

    void setRunning(bool running);
    static QString emptyText();
    // The empty-state text shows: nothing listed and nothing running.
    bool showsEmptyState() const;

    // The header row pinned at the top now (-1 when none).
    int pinnedHeaderRow() const;

Q_SIGNALS:
    void revealRequested(const QUrl &folder);
    void openRequested(const QUrl &item, bool isDirectory);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // The pinned header's rectangle (pushed up by the next header) and its row.
    std::pair<QRect, int> pinnedHeader() const;

    SearchResultsModel *m_model;
    bool m_running = false;
};

} // namespace Pelk
