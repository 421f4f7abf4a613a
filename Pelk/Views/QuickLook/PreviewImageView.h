#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QMap>
#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace Pelk {

class EmptyStateView;

// The picture of an image preview over its property table. The picture is read from the file
// off the main thread under the thumbnail maker's limits (a header claiming more than 30,000
// pixels a side or 120 megapixels is never decoded), at most at the screen's size, and drawn
// scaled to fit the view with its aspect ratio kept. A file that can't be read as a picture
// shows "Can't render image"; the table stays. The table (only when there are properties) lists
// them by name in Unicode order, in a scroll area at most 160 px tall, as plain text.
class PreviewImageView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int tableMaxHeight = 160;
    static constexpr int nameColumnWidth = 140;

    PreviewImageView(const QUrl &url, const QMap<QString, QString> &properties, QWidget *parent = nullptr);

    // Whether the picture was read (false while reading and after a failure) or failed.
    bool hasImage() const { return !m_image.isNull(); }
    bool failed() const { return m_failed; }
    QSize imageSize() const { return m_image.size(); }
    // The property names in the order shown; empty without a table.
    QStringList shownNames() const { return m_names; }

Q_SIGNALS:
    // The read ended, with a picture or without.
    void imageSettled();

private:
    QCoro::Task<> load(QString path, QSize pixelSize);
    void showFailure();
    QWidget *makeTable(const QMap<QString, QString> &properties);

    QVBoxLayout *m_column;
    QWidget *m_canvas;
    QImage m_image;
    bool m_failed = false;
    QStringList m_names;
};

} // namespace Pelk
