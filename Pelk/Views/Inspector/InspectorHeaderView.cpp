/*
 * Shows which item is selected: a picture, its name, its path and a button that copies the path.
 * load first shows what the url alone tells, then asks the disk whether the item is a folder, and
 * for anything else fetches a thumbnail or falls back to a type icon. Results go into members
 * followed by an update, and Picture reads them from the header when it paints. After each wait
 * load stops if the header is gone or the load is no longer current, so a slow answer cannot land
 * on another item.
 */
#include "InspectorHeaderView.h"

#include "ClampedLabel.h"

#include "Inspection/InspectedItem.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/FileViews/ThumbnailCache.h"
#include "Views/FileViews/WorkspaceIcons.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace Pelk {

namespace {

constexpr qreal cornerRadius = 4;
// The thumbnail is asked for at 96 × 96 points at scale 2.
const QSizeF thumbnailPoints(96, 96);
constexpr qreal thumbnailScale = 2;

QString shownPath(const QUrl &url)
{
    if (url.isLocalFile())
        return FileNameCodec::display(QDir::cleanPath(FileNameCodec::localPath(url)));
    // For an item that is not a local file the address is shown without its user name and
    // password.
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

QString shownName(const QUrl &url)
{
    const QString path = shownPath(url);
    const QString name = path.section(u'/', -1);
    // The last part is empty for "/" and for a remote address ending in a slash, so the whole text
    // serves as the name. A local "/home/a/" is cleaned to "/home/a" first and gives "a".
    return name.isEmpty() ? path : name;
}

} // namespace

// The picture cell: the folder symbol, the thumbnail or the placeholder, as the item is.
class InspectorHeaderView::Picture : public QWidget
{
public:
    explicit Picture(InspectorHeaderView *header) : QWidget(header), m_header(header)
    {
        setFixedSize(pictureSide, pictureSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QRectF square(rect());
        // The folder test comes first, so a folder shows its symbol whatever image the header
        // holds.
        if (m_header->isDirectory()) {
            PelkSymbol::paint(&painter, square, PelkSymbol::Name::folderFill, PelkColor::accent(palette()));
            return;
        }
        QPainterPath rounded;
        rounded.addRoundedRect(square, cornerRadius, cornerRadius);
        const QImage &image = m_header->thumbnail();
        if (!image.isNull()) {
            // Scales the image to fit the square with its proportions kept: 192 × 96 pixels at
            // ratio 2 counts as 96 × 48, so it fills the width and half the height, centred by
            // target.
            QSizeF fitted = image.deviceIndependentSize();
            fitted.scale(square.size(), Qt::KeepAspectRatio);
            const QRectF target(square.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted);
            // The clip follows the fitted picture, not the whole cell, so a wide or tall image
            // still gets its own rounded corners.
            QPainterPath clip;
            clip.addRoundedRect(target, cornerRadius, cornerRadius);
            painter.setClipPath(clip);
            painter.drawImage(target, image);
            return;
        }
        painter.fillPath(rounded, PelkColor::quaternary(palette()));
        // Stepping back 8 from the centre on both axes centres the 16 × 16 symbol.
        const QRectF symbol(square.center() - QPointF(8, 8), QSizeF(16, 16));
        PelkSymbol::paint(&painter, symbol, PelkSymbol::Name::doc, PelkColor::secondary(palette()));
    }

private:
    // The header is also the parent widget and so deletes this cell; the pointer is not owned
    // here.
    InspectorHeaderView *m_header;
};

InspectorHeaderView::InspectorHeaderView(QWidget *parent)
    : InspectorSection(parent)
    , m_picture(new Picture(this))
    , m_name(new ClampedLabel(2, this))
    , m_path(new ClampedLabel(3, this))
    , m_copy(new QToolButton(this))
{
    setObjectName(QStringLiteral("inspector.header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Aligned to the top, so a name or path of several lines grows downwards beside the picture.
    row->setAlignment(Qt::AlignTop);
    m_picture->setAccessibleName(QString());
    row->addWidget(m_picture, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name->setObjectName(QStringLiteral("inspector.header.name"));
    m_name->setFont(PelkFont::title(m_name->font()));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_name);
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(4);
    pathRow->setAlignment(Qt::AlignTop);
    m_path->setObjectName(QStringLiteral("inspector.header.path"));
    m_path->setFont(PelkFont::mono(m_path->font(), 10));
    PaletteFollower::setRole(m_path, QPalette::WindowText, PelkToken::secondary);
    pathRow->addWidget(m_path, 1, Qt::AlignTop);
    m_copy->setObjectName(QStringLiteral("inspector.header.copyPath"));
    m_copy->setAutoRaise(true);
    m_copy->setToolTip(QStringLiteral("Copy path"));
    m_copy->setAccessibleName(QStringLiteral("Copy path"));
    m_copy->setIconSize(QSize(11, 11));
    pathRow->addWidget(m_copy, 0, Qt::AlignTop);
    texts->addLayout(pathRow);
    row->addLayout(texts, 1);
    connect(m_copy, &QToolButton::clicked, this, &InspectorHeaderView::copyPath);
    // Gives the button its first icon, as none is set above.
    setCopied(false);
}

// Needs only the url and no disk access, so load can call it before its first wait.
void InspectorHeaderView::showItem()
{
    const QString path = shownPath(url());
    m_name->setFullText(shownName(url()));
    m_path->setFullText(path);
    m_path->setToolTip(plainRichText(path));
    setAccessibleName(QStringLiteral("Selected: ") + shownName(url()) + QStringLiteral(", path ") + path);
}

// The one place that changes m_copied, which keeps the flag and the icon in step.
void InspectorHeaderView::setCopied(bool copied)
{
    m_copied = copied;
    const auto symbol = copied ? PelkSymbol::Name::checkmark : PelkSymbol::Name::docOnDoc;
    m_copy->setIcon(PelkTokens::symbol(symbol, PelkToken::secondary, 11));
}

void InspectorHeaderView::copyPath()
{
    QGuiApplication::clipboard()->setText(shownPath(url()));
    setCopied(true);
    // Each click reverts on its own: two clicks a second apart revert 1.5 s after the first.
    QTimer::singleShot(copiedMs, this, [this] { setCopied(false); });
}

QCoro::Task<> InspectorHeaderView::load(Load load)
{
    QPointer<InspectorHeaderView> self(this);
    // Cleared before the first wait, so the previous item's thumbnail does not stay beside the new
    // name. A leftover checkmark is reset for the same reason.
    m_thumbnail = QImage();
    setCopied(false);
    showItem();
    m_picture->update();
    const QString path = load.url.isLocalFile() ? FileNameCodec::localPath(load.url) : QString();
    // A url that is not local gives an empty path: the disk is not asked, the item counts as no
    // folder, and the thumbnail is still tried below.
    QFuture<bool> reading = WorkPool::run(WorkPool::io(), [path] { return !path.isEmpty() && InspectedItem::isDirectory(path); });
    const bool directory = co_await WorkPool::joining(reading);
    if (!self || !isCurrent(load))
        co_return;
    m_isDirectory = directory;
    m_picture->update();
    // A folder needs no thumbnail, since Picture draws a symbol for it.
    if (directory)
        co_return;
    // Asks for 96 × 96 points at scale 2, which is 192 × 192 pixels, and passes the load's token
    // along with the request.
    QCoro::Task<std::optional<QImage>> making = ThumbnailCache::shared().thumbnail(
        load.url, thumbnailPoints, thumbnailScale, thumbnailPoints * thumbnailScale, load.token);
    std::optional<QImage> image = co_await making;
    if (!self || !isCurrent(load))
        co_return;
    // Both no answer and a null image lead to the type icon.
    if (!image || image->isNull()) {
        WorkspaceIcon icon = WorkspaceIcons::byName(load.url, false);
        // The icon chosen by name stands if it is marked final; otherwise the content of a local
        // file is sniffed on the pool, because that reads the disk.
        if (!icon.final && !path.isEmpty()) {
            QFuture<QString> sniffing = WorkPool::run(WorkPool::io(), [path] { return WorkspaceIcons::sniffMimeName(path); });
            const QString mime = co_await WorkPool::joining(sniffing);
            if (!self || !isCurrent(load))
                co_return;
            icon.icon = WorkspaceIcons::forMimeName(mime);
        }
        // Rendered for the screen's pixel ratio, so the icon stays sharp on a dense display.
        image = icon.icon.pixmap(QSize(pictureSide, pictureSide), devicePixelRatioF()).toImage();
    } else {
        // Marks the pixels as scale 2, so that 192 of them count as 96 points when Picture
        // measures the image.
        image->setDevicePixelRatio(thumbnailScale);
    }
    m_thumbnail = *image;
    m_picture->update();
}

} // namespace Pelk
