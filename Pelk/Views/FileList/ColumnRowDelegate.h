#pragma once

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStyledItemDelegate>
#include <QUrl>

#include <functional>
#include <optional>

namespace Pelk {

class FileIconResolver;
struct FileEntry;

// One row of a column browser's column: the icon (16 px), the name on one line shortened in
// the middle and, for a folder, a chevron; under the name a detail line in small monospaced
// type: a folder's date or "Folder", a file's size and date.
class ColumnRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int iconSide = 16;

    explicit ColumnRowDelegate(QObject *parent = nullptr);

    void setIconResolver(FileIconResolver *resolver) { m_resolver = resolver; }
    // The one row drawn selected: the folder open in the next column, else the row selected
    // last in this column.
    void setHighlightedURL(const QUrl &url) { m_highlighted = url; }
    // Rows drawn selected besides: those of the file list's selection (the first column's,
    // after Select All).
    void setSelectedTest(std::function<bool(const QUrl &)> test) { m_selectedTest = std::move(test); }

    // "Folder" or the folder's short date; a file's size, then " · " and its short date.
    static QString detail(const FileEntry &entry);
    static QString shortDate(const QDateTime &date);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Fonts
    {
        QFont base;
        QFont fixed; // the system's fixed font the detail line is made from
        QFont name;
        QFont detail;
        QFontMetrics nameMetrics;
        QFontMetrics detailMetrics;
    };
    // The row's fonts for the view's font, made again only when that font or the system's
    // fixed font changes: painting asks for them on every row.
    const Fonts &fontsFor(const QFont &base) const;

    FileIconResolver *m_resolver = nullptr;
    QUrl m_highlighted;
    std::function<bool(const QUrl &)> m_selectedTest;
    mutable std::optional<Fonts> m_fonts;
};

} // namespace Pelk
