/*
 * Does the work behind the Get Info buttons, in two forms. The panels open without blocking and
 * answer through a callback; the file work consists of coroutines that turn URLs into paths, run
 * the job on the I/O pool and wait for it there. Coroutine parameters are taken by value, so they
 * live on in the coroutine while it is suspended. An exception from a job is left to reach the
 * awaiting caller.
 */
#include "GetInfoActions.h"

#include "ThumbnailHelper.h"

#include "Inspection/PdfPicture.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/FileViews/WorkspaceIcons.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QFileDialog>
#include <QGuiApplication>

namespace Pelk::GetInfoActions {

namespace {
QString nameOf(const QUrl &url)
{
    // The last path component, put through the codec's display form; for titles and suggested
    // names, not for opening files.
    return FileNameCodec::display(FileNameCodec::localPath(url).section(QLatin1Char('/'), -1));
}

void runPanel(QFileDialog *panel, std::function<void(std::optional<QUrl>)> done)
{
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    // Both outcomes go through this one handler, so done also runs on cancel, with nothing. The
    // panel is the connection's context and deletes itself once closed.
    QObject::connect(panel, &QFileDialog::finished, panel, [panel, done = std::move(done)](int result) {
        const QList<QUrl> chosen = panel->selectedUrls();
        done(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional<QUrl>(chosen.first()) : std::nullopt);
    });
    // Returns at once; the choice arrives later, so callers must not count on their own objects
    // still being there.
    panel->open();
}
} // namespace

void compareWith(const QUrl &url, QWidget *parent, std::function<void(std::optional<QUrl>)> done)
{
    auto *panel = new QFileDialog(parent, QStringLiteral("Compare ") + nameOf(url) + QStringLiteral(" with…"));
    panel->setObjectName(QStringLiteral("getInfo.comparePanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setDirectoryUrl(url.adjusted(QUrl::RemoveFilename));
    runPanel(panel, std::move(done));
}

QCoro::Task<CompareResult> diff(QUrl left, QUrl right)
{
    const QString leftPath = FileNameCodec::localPath(left);
    const QString rightPath = FileNameCodec::localPath(right);
    // The job holds its own copies of the paths and shares nothing with the coroutine.
    QFuture<CompareResult> comparing =
        WorkPool::run(WorkPool::io(), [leftPath, rightPath] { return FileComparison::diff(leftPath, rightPath); });
    co_return co_await WorkPool::joining(comparing);
}

QCoro::Task<QString> sha256(QUrl url)
{
    const QString path = FileNameCodec::localPath(url);
    QFuture<QString> hashing = WorkPool::run(WorkPool::io(), [path] { return Checksum::sha256(path); });
    co_return co_await WorkPool::joining(hashing);
}

QCoro::Task<ChecksumVerification> verifyChecksumAgainstClipboard(QUrl url)
{
    // The clipboard belongs to the GUI thread, so it is read here, before the first wait, and the
    // pool gets only the text.
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    // Null text counts as no offer; text that is empty but not null is passed on as it is.
    const std::optional<QString> offered = text.isNull() ? std::nullopt : std::optional<QString>(text);
    const QString path = FileNameCodec::localPath(url);
    QFuture<ChecksumVerification> checking =
        WorkPool::run(WorkPool::io(), [offered, path] { return Checksum::verify(offered, path); });
    co_return co_await WorkPool::joining(checking);
}

void choosePDFDestination(const QUrl &url, QWidget *parent, std::function<void(std::optional<QUrl>)> done)
{
    auto *panel = new QFileDialog(parent, QStringLiteral("Export as PDF"));
    panel->setObjectName(QStringLiteral("getInfo.exportPanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setMimeTypeFilters({QStringLiteral("application/pdf")});
    panel->setDefaultSuffix(QStringLiteral("pdf"));
    panel->setDirectoryUrl(url.adjusted(QUrl::RemoveFilename));
    QString base = nameOf(url);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "notes.tar.gz" becomes "notes.tar". A dot in first place is
    // kept, so ".profile" is offered as ".profile.pdf".
    if (dot > 0)
        base.truncate(dot);
    panel->selectFile(base + QStringLiteral(".pdf"));
    runPanel(panel, std::move(done));
}

QCoro::Task<> exportAsPDF(QUrl url, QUrl destination)
{
    const QSizeF page = PdfPicture::pageSize;
    // Looked up before the wait and outside the pool, as the icon functions are meant for the main
    // thread.
    const QIcon icon = WorkspaceIcons::byName(url, false).icon;
    QCoro::Task<QImage> making = ThumbnailHelper::generate(url, icon, page, PdfPicture::pictureScale);
    QImage picture = co_await making;
    const QString path = FileNameCodec::localPath(destination);
    QFuture<void> writing = WorkPool::run(WorkPool::io(), [picture = std::move(picture), path] { PdfPicture::write(picture, path); });
    co_await WorkPool::joining(writing);
}

} // namespace Pelk::GetInfoActions
