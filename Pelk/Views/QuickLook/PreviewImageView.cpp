/*
 * Shows one picture over an optional table of properties, decoding the file on a worker pool. The
 * constructor lays out canvas and table first, then either fails at once for a URL without a local
 * path or starts the coroutine load, which later hands the picture to the canvas or swaps in the
 * failure notice. The canvas scales the kept picture whenever it paints, so a resize needs no
 * second read.
 */
#include "PreviewImageView.h"

#include "PreviewMarkup.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/FileViews/ThumbnailMaker.h"
#include "Views/Sheets/ListSheetParts.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Pelk {

namespace {

constexpr int canvasMargin = 12;

// The picture, as large as fits, centred, aspect ratio kept.
class ImageCanvas : public QWidget
{
public:
    using QWidget::QWidget;

    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF room = contentsRect();
        // The largest rectangle of the picture's shape that fits, scaling up as well as down: a
        // 400×200 picture in a 300×300 canvas with margins of 12 has 276×276 of room, so it is
        // drawn 276×138 with its top at y = 81.
        QRectF target(QPointF(0, 0), QSizeF(m_image.size()).scaled(room.size(), Qt::KeepAspectRatio));
        target.moveCenter(room.center());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// A cell of the property table: the text as written, in the caption font, wrapped.
QLabel *propertyCell(const QString &text, QWidget *table)
{
    QLabel *label = plainLabel(text, PelkFont::caption(table->font()), table);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

} // namespace

PreviewImageView::PreviewImageView(const QUrl &url, const QMap<QString, QString> &properties, QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_canvas(new ImageCanvas(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_canvas->setContentsMargins(canvasMargin, canvasMargin, canvasMargin, canvasMargin);
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A plain widget has no size hint, so without a minimum the layout could squeeze the picture
    // away; 40 less two margins of 12 leaves 16 px.
    m_canvas->setMinimumSize(40, 40);
    m_canvas->setAccessibleName(tr("Image"));
    m_column->addWidget(m_canvas, 1);
    if (!properties.isEmpty()) {
        m_column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
        m_column->addWidget(makeTable(properties));
    }
    // Read once at the screen's size: the view can grow to it without reading again.
    const QSize screenPixels = (screen() ? screen()->size() : QSize(1920, 1080)) * devicePixelRatioF();
    const QString path = url.isLocalFile() ? FileNameCodec::localPath(url) : QString();
    // Comes last because showFailure replaces the canvas in the column and needs it there already.
    if (path.isEmpty())
        showFailure();
    else
        load(path, screenPixels);
}

QWidget *PreviewImageView::makeTable(const QMap<QString, QString> &properties)
{
    auto *area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Caps a long table: rows that need 400 px get 160 and scroll, while rows that need 90 get a
    // minimum height of 90 below.
    area->setMaximumHeight(tableMaxHeight);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    area->viewport()->setAutoFillBackground(false);
    auto *table = new QWidget(area);
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    m_names = PreviewMarkup::sortedPropertyNames(properties);
    int row = 0;
    for (const QString &name : std::as_const(m_names)) {
        QLabel *key = propertyCell(name, table);
        // One width lines the values up: with a margin of 8 and no spacing they start 148 px in.
        key->setFixedWidth(nameColumnWidth);
        PaletteFollower::setRole(key, QPalette::WindowText, PelkToken::secondary);
        QLabel *value = propertyCell(properties.value(name), table);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        grid->addWidget(key, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    area->setWidget(table);
    table->setAutoFillBackground(false); // the panel's material shows through (setWidget fills it)
    // As tall as its rows, up to the limit, so a short table leaves the picture the room.
    area->setMinimumHeight(std::min(tableMaxHeight, table->sizeHint().height()));
    return area;
}

// Path and size come by value, since the coroutine's frame outlives the constructor's locals.
QCoro::Task<> PreviewImageView::load(QString path, QSize pixelSize)
{
    QPointer<PreviewImageView> self(this);
    QFuture<QImage> reading = WorkPool::run(WorkPool::io(), [path, pixelSize] {
        return ThumbnailMaker::fromImageFile(path, pixelSize, ThumbnailLimits{});
    });
    QImage image;
    try {
        image = co_await WorkPool::joining(reading);
    } catch (const std::exception &) {
        // Nothing but a null picture comes from the reader; a failure of the pool is the same.
    }
    // The view may have been deleted during the wait, and the coroutine resumes regardless; no
    // member may be touched before this test.
    if (!self)
        co_return;
    if (image.isNull()) {
        showFailure();
    } else {
        m_image = image;
        // The cast holds because m_canvas is made as an ImageCanvas and never reassigned.
        static_cast<ImageCanvas *>(m_canvas)->setImage(image);
    }
    // Sent after the state is set, so a slot already finds hasImage() or failed() true.
    Q_EMIT imageSettled();
}

void PreviewImageView::showFailure()
{
    m_failed = true;
    auto *failure = new EmptyStateView(PelkSymbol::Name::photo, this);
    failure->setTexts(tr("Can't render image"), QString());
    delete m_column->replaceWidget(m_canvas, failure); // the canvas's item is ours to delete
    m_column->setStretchFactor(failure, 1);
    // Out of the layout, the canvas is still a child of this view and would stay on screen at its
    // old place.
    m_canvas->hide();
}

} // namespace Pelk
