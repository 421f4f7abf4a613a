/*
 * Loads and shows a short preview of an item in stages, each of which updates the fields and then
 * calls refresh() to replace the single content widget. A load first asks the I/O pool whether the
 * item is a folder. A folder shows its line at once and gets its count and size from
 * loadFolderInfo(); a local file goes to the preview service, and an image is then filled in by
 * loadPicture(). After each await the section checks that it still exists and that the load is
 * still current before it touches its fields.
 */
#include "InspectorPreviewSection.h"

#include "InspectorEmptyState.h"
#include "InspectorPreviewSummary.h"
#include "InspectorText.h"

#include "Models/FileOperations/NewItems.h"
#include "Platform/ByteCountFormatter.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PelkError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Previews/PreviewService.h"
#include "Views/DesignSystem/SymbolLabel.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/FileViews/ThumbnailCache.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace Pelk {

namespace {
using InspectorText::Tone;
// The column's content width: 280 less 16 on each side.
constexpr qreal pictureWidth = 248;
} // namespace

InspectorPreviewSection::InspectorPreviewSection(QWidget *parent) : InspectorSection(parent)
{
    setObjectName(QStringLiteral("inspector.preview"));
    setAccessibleName(QStringLiteral("Preview section"));
    // refresh() adds its widget to layout(), so the column has to be made first.
    makeColumn(QStringLiteral("Preview"));
    refresh();
}

QWidget *InspectorPreviewSection::folderSummary()
{
    auto *summary = new QWidget(this);
    summary->setObjectName(QStringLiteral("inspector.preview.folder"));
    auto *column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(symbolLabel(PelkSymbol::Name::folderFill, PelkToken::accent, 14, summary));
    auto *line = new QLabel(InspectorPreviewSummary::folderLine(m_folderItemCount), summary);
    line->setTextFormat(Qt::PlainText);
    line->setFont(PelkFont::body(line->font(), 12));
    row->addWidget(line, 1);
    column->addLayout(row);
    // The size is missing both before the count is done and when the total is zero; the summary is
    // then the folder line alone.
    if (m_folderTotalSize) {
        QLabel *size = InspectorText::caption(ByteCountFormatter::format(*m_folderTotalSize), summary, Tone::secondary);
        column->addWidget(size);
    }
    return summary;
}

// Works the texts out from the same fields as folderSummary(), not from its labels, so the two
// must change together. For a file the list is empty.
QStringList InspectorPreviewSection::folderSummaryLines() const
{
    if (!m_isDirectory)
        return {};
    QStringList lines{InspectorPreviewSummary::folderLine(m_folderItemCount)};
    if (m_folderTotalSize)
        lines << ByteCountFormatter::format(*m_folderTotalSize);
    return lines;
}

void InspectorPreviewSection::refresh()
{
    // Deleting the widget also takes it out of the layout, and on the first call the pointer is
    // null, which delete accepts. Each branch below sets a new widget, so m_content does not stay
    // dangling. The order of the branches matters: a folder wins over anything left in the file
    // fields, and loading wins over an error or a kind.
    delete m_content;
    if (m_isDirectory) {
        m_content = folderSummary();
    } else if (m_loading) {
        m_content = InspectorText::progressRow(QStringLiteral("Generating…"), this);
    } else if (m_error) {
        QLabel *failure = InspectorText::failure(this);
        failure->setText(*m_error);
        m_content = failure;
    } else if (m_kind) {
        m_content = InspectorPreviewSummary::make(*m_kind, this);
    } else {
        m_content = new InspectorEmptyState(QStringLiteral("No preview"), this);
    }
    layout()->addWidget(m_content);
}

QCoro::Task<> InspectorPreviewSection::load(Load load)
{
    QPointer<InspectorPreviewSection> self(this);
    // The previous item's results go before the first await, so they are not shown while the new
    // item is being looked at.
    m_kind.reset();
    m_error.reset();
    m_folderItemCount.reset();
    m_folderTotalSize.reset();
    refresh();
    const QString path = load.url.isLocalFile() ? FileNameCodec::localPath(load.url) : QString();
    // Even this small test touches the file system and may block, so it runs on the pool. An empty
    // path, from a remote URL, counts as no folder.
    QFuture<bool> probing = WorkPool::run(WorkPool::io(), [path] { return !path.isEmpty() && InspectedItem::isDirectory(path); });
    const bool directory = co_await WorkPool::joining(probing);
    if (!self || !isCurrent(load))
        co_return;
    m_isDirectory = directory;
    if (directory) {
        // Shows "Folder" without a count straight away; loadFolderInfo() refreshes again when the
        // figures are in.
        refresh();
        QCoro::Task<> counting = loadFolderInfo(load);
        co_await counting;
        co_return;
    }
    // A remote location: the preview service reads local files only.
    if (path.isEmpty()) {
        // An earlier load that was overtaken may have returned with the flag still set, which
        // would leave "Generating…" on show here.
        m_loading = false;
        refresh();
        co_return;
    }
    m_loading = true;
    refresh();
    QFuture<PreviewKind> making = PreviewService::shared().generate(load.url, PreviewService::defaultMaxBytes, load.token);
    std::optional<PreviewKind> kind;
    std::optional<QString> error;
    try {
        kind = co_await WorkPool::joining(making);
    } catch (const CancelledError &) {
        co_return; // a later load took over
    } catch (...) {
        error = NewItems::describe(std::current_exception());
    }
    if (!self || !isCurrent(load))
        co_return;
    m_kind = kind;
    m_error = error;
    m_loading = false;
    refresh();
    // This must follow refresh(), which makes the empty Picture that loadPicture() looks for and
    // fills.
    if (m_kind && m_kind->as<PreviewKind::ImageWithEXIF>()) {
        QCoro::Task<> decoding = loadPicture(load);
        co_await decoding;
    }
}

QCoro::Task<> InspectorPreviewSection::loadFolderInfo(Load load)
{
    QPointer<InspectorPreviewSection> self(this);
    const QString path = FileNameCodec::localPath(load.url);
    const CancellationToken token = load.token;
    QFuture<FolderFigures> counting = WorkPool::run(WorkPool::io(), [path, token] { return InspectedItem::folderFigures(path, token); });
    FolderFigures figures;
    try {
        figures = co_await WorkPool::joining(counting);
    } catch (const CancelledError &) {
        co_return;
    }
    if (!self || !isCurrent(load))
        co_return;
    m_folderItemCount = figures.itemCount;
    // A total of zero is stored as no size: 3 entries with 0 bytes between them show "Folder · 3
    // items" and no second line.
    m_folderTotalSize = figures.totalBytes > 0 ? std::optional<qint64>(figures.totalBytes) : std::nullopt;
    refresh();
}

QCoro::Task<> InspectorPreviewSection::loadPicture(Load load)
{
    QPointer<InspectorPreviewSection> self(this);
    const qreal scale = devicePixelRatioF();
    const QSizeF points(pictureWidth, InspectorPreviewSummary::pictureMaximumHeight);
    // The size is given in points and again in device pixels: at a scale of 2, the width of 248
    // points is 496 pixels.
    QCoro::Task<std::optional<QImage>> decoding = ThumbnailCache::shared().thumbnail(load.url, points, scale, points * scale, load.token);
    std::optional<QImage> image = co_await decoding;
    if (!self || !isCurrent(load))
        co_return;
    // refresh() may have put another widget in place during the decoding, so the content is looked
    // up again now instead of being held across the await.
    auto *picture = qobject_cast<InspectorPreviewSummary::Picture *>(m_content);
    if (!picture)
        co_return;
    // Without the ratio, an image 496 pixels wide on a screen of scale 2 would count as 496 points
    // wide, not 248.
    if (image && !image->isNull())
        image->setDevicePixelRatio(scale);
    // A failed decoding passes a null image, which makes the picture show its "unavailable" text.
    picture->setImage(image.value_or(QImage()));
}

} // namespace Pelk
