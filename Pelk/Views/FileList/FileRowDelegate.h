#pragma once

#include "FileRowLayout.h"
#include "FileRowTexts.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QStyledItemDelegate>

namespace Pelk {

class FileIconResolver;
struct GitRowBadge;

// Draws the rows of the classic file list (and of the upper list of the list-with-columns
// view) from the roles of FileListRoles.h: icon or thumbnail, name with its git badge, size
// or item count, kind and modification date, over the selection, hover and drop-target
// backgrounds; stale and dragged rows dimmed. Painting formats nothing it can be given
// (FileListRole::RowTexts) and never touches the disk. The row metrics follow the Density
// preference unless set explicitly; every row has the same height.
//
// Views that show it: connect metricsChanged to the view's doItemsLayout(), turn on mouse
// tracking for the hover background, and give it the view's FileIconResolver.
class FileRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit FileRowDelegate(QObject *parent = nullptr);

    Density density() const { return m_density; }
    // Sets the density and stops following the preference.
    void setDensity(Density density);
    const FileRowMetrics &metrics() const { return m_metrics; }
    const QFont &rowFont() const { return m_rowFont; }
    int rowHeight() const;

    // Thumbnails and content-sniffed icons come from here; without one, rows show the
    // workspace icons by name only. Sets the resolver's thumbnail side to this density's.
    void setIconResolver(FileIconResolver *resolver);
    FileIconResolver *iconResolver() const;

    // Cells of a row in view coordinates, for editors, hit tests and the column header.
    FileRowLayout::Cells cellsFor(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The inline rename editor covers the name cell.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    // The row height or fonts changed; views lay their rows out again.
    void metricsChanged();

private:
    void applyDensity(Density density);
    FileRowTexts textsFor(const QModelIndex &index, const FileEntry &entry) const;
    QDate today() const;
    // Draws the row's hover or selection; gives the colour the row shows then (on the list's base).
    QColor paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintName(QPainter *painter, const QRectF &cell, const FileEntry &entry, const GitRowBadge &badge,
                   bool ignored, const QPalette &palette, const QColor &ground) const;
    void paintCaptions(QPainter *painter, const FileRowLayout::Cells &cells, const FileRowTexts &texts,
                       const QPalette &palette) const;
    QRectF badgeRect(const QRectF &nameCell, const QString &name, const GitRowBadge &badge) const;

    Density m_density;
    FileRowMetrics m_metrics;
    QFont m_rowFont;
    QFont m_captionFont;
    bool m_followsPreference = true;
    QPointer<FileIconResolver> m_resolver;
    mutable QDate m_today;
    mutable QElapsedTimer m_todayChecked;
};

} // namespace Pelk
