// What a file list does with its rows: opening, the preview, inline rename, folder sizes (the
// item counts are FolderCountResolver's), and the marks of rows being dragged.
#include "FileListController.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/LocalURL.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Platform/DesktopOpener.h"
#include "Views/ContextMenu/OpenActions.h"
#include "Models/AppState/SheetState.h"

#include "Filenames/FilenameValidator.h"
#include "Filesystem/FilesystemCache.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Sizes/SizesService.h"

#include <QCoro/QCoroFuture>
#include <QDir>

#include <algorithm>
#include <cerrno>

namespace Pelk {

// --- Activation --------------------------------------------------------------------------------

void FileListController::navigateTo(const FileEntry &folder)
{
    // A remote tab keeps its session and moves like any other: its list lists the new
    // location through the session's driver.
    activeTab()->navigate(folder.url());
    if (m_capabilities.testFlag(DriverCapability::LocalPaths))
        m_app->persistPanePaths();
}

void FileListController::activate(const FileEntry &entry)
{
    if (entry.isDirectory())
        navigateTo(entry);
    else if (FilesystemDrivers::capabilitiesOf(entry).testFlag(DriverCapability::LocalPaths))
        openWithDesktop(entry.url());
    // An item that is not a local file has no local application to open it.
}

QCoro::Task<> FileListController::openWithDesktop(QUrl file)
{
    QPointer<FileListController> self(this);
    const QUrl shown = folderURL();
    const QFuture<bool> opening = m_openWithDesktop ? m_openWithDesktop(file) : DesktopOpener::open(file);
    const bool opened = co_await WorkPool::joining(opening);
    // Told over the folder it happened in; another folder shown meanwhile hears nothing of it.
    if (opened || !self || folderURL() != shown)
        co_return;
    setActionMessage(QStringLiteral("No application is set up to open \u201C") + FileNameCodec::display(FileNameCodec::fileName(file))
                         + QStringLiteral("\u201D."),
                     file);
}

void FileListController::chooseApplicationForOffer()
{
    const QUrl file = m_openWithOffer;
    if (file.isEmpty())
        return;
    const std::optional<QStringList> chosen = m_chooseApplication(false, QStringLiteral("Open"));
    const QStringList accepted = chosen ? ApplicationChooser::acceptedOnly(*chosen) : QStringList();
    if (accepted.isEmpty())
        return; // cancelled: the offer stays
    if (m_openWithOffer == file)
        setActionMessage(std::nullopt);
    // The entry is read and the program found on the disk.
    WorkPool::start(WorkPool::io(), [application = accepted.first(), file] { OpenActions::openWithApplicationAt(application, file); });
}

void FileListController::openInPreview(const FileEntry &entry)
{
    if (entry.isDirectory())
        navigateTo(entry);
    else
        sheets().setQuickLookURL(entry.url());
}

bool FileListController::handleReturn()
{
    if (!m_renamingURL.isEmpty() || m_selection.size() != 1)
        return false;
    const QUrl url = *m_selection.cbegin();
    if (!FilesystemDrivers::capabilitiesOf(url).testFlag(DriverCapability::Rename))
        return false;
    startRename(url);
    return true;
}

bool FileListController::handleSpace()
{
    if (!m_renamingURL.isEmpty() || m_selection.isEmpty())
        return false;
    if (!sheets().quickLookURL().isEmpty()) {
        sheets().setQuickLookURL(QUrl());
        return true;
    }
    const QUrl lead = leadSelectedURL();
    sheets().setQuickLookURL(lead.isValid() ? lead : *m_selection.cbegin());
    return true;
}

// --- Inline rename -------------------------------------------------------------------------

void FileListController::startRename(const QUrl &url)
{
    // The field shows the name as the list does (a stray byte as U+FFFD); the commit maps the
    // text back onto the name's own bytes (FileNameCodec::fromEdited).
    m_renameOriginal = url.isLocalFile() ? FileNameCodec::fileName(url) : url.fileName();
    m_renameDraft = FileNameCodec::display(m_renameOriginal);
    m_renamingURL = url;
    m_model->setRenamingURL(url);
    Q_EMIT renamingChanged();
}

void FileListController::cancelRename()
{
    if (m_renamingURL.isEmpty())
        return;
    m_renamingURL = QUrl();
    m_model->setRenamingURL(QUrl());
    Q_EMIT renamingChanged();
    if (std::exchange(m_relistAfterRename, false))
        relist();
    else if (!m_loading)
        applyPendingChanges();
}

void FileListController::commitRename(const QUrl &url)
{
    // The field may ask twice (Return, then the focus it loses as it closes).
    if (m_renamingURL.isEmpty() || m_renamingURL != url)
        return;
    const QString name = FileNameCodec::fromEdited(m_renameOriginal, m_renameDraft.trimmed());
    cancelRename(); // the field goes, whatever the outcome
    if (name.isEmpty() || name == m_renameOriginal
        || !FilesystemDrivers::capabilitiesOf(url).testFlag(DriverCapability::Rename))
        return;
    // The typed text names one item in this folder: no separators, nothing reserved.
    if (const std::optional<QString> problem = FilenameValidator::validate(name)) {
        setActionMessage(*problem);
        Q_EMIT renameFinished(false);
        return;
    }
    runRename(url, name);
}

QCoro::Task<> FileListController::runRename(QUrl from, QString name)
{
    QPointer<FileListController> self(this);
    const QUrl shown = folderURL();
    const QUrl folder = from.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    const std::shared_ptr<FilesystemDriver> driver = FilesystemDrivers::shared().driverFor(from);
    std::optional<QString> failure;
    QUrl renamedTo;
    ++m_renamesRunning; // the rename's own changes wait for the listing that follows it
    try {
        if (!driver)
            throw UnsupportedOperationError();
        QCoro::Task<QUrl> renaming = driver->rename(from, name);
        renamedTo = co_await std::move(renaming);
    } catch (const FileSystemError &error) {
        if (error.code() == EEXIST)
            failure = QStringLiteral("A file or folder named \u201C") + FileNameCodec::display(name)
                + QStringLiteral("\u201D already exists here.");
        else
            failure = QStringLiteral("Couldn't rename: ") + error.message();
    } catch (const PelkError &error) {
        failure = QStringLiteral("Couldn't rename: ") + error.message();
    }
    if (!self)
        co_return;
    if (failure) {
        --m_renamesRunning;
        applyPendingChanges();
        // Told over the folder it happened in; another folder shown meanwhile hears nothing of it.
        if (folderURL() == shown)
            setActionMessage(failure);
        Q_EMIT renameFinished(false);
        co_return;
    }
    setActionMessage(std::nullopt);
    if (m_selection.contains(from)) {
        QSet<QUrl> renamed = m_selection;
        renamed.remove(from);
        renamed.insert(renamedTo);
        setSelection(renamed);
    }
    // The snapshot still has the old name: drop it first, so no list is served the old name.
    m_selfInvalidating = folder;
    QFuture<void> invalidated = FilesystemCache::shared().invalidate(folder);
    co_await WorkPool::joining(invalidated);
    if (!self)
        co_return;
    m_selfInvalidating = QUrl();
    --m_renamesRunning;
    if (folderURL() == folder) {
        m_revealAfterLoad = true; // the renamed row may sort elsewhere
        relist();                 // removed and inserted; the rest stays as it is
    }
    Q_EMIT renameFinished(true);
}

// --- Folder metrics ----------------------------------------------------------------------

QCoro::Task<> FileListController::calculateFolderSize(QUrl url)
{
    if (!FilesystemDrivers::capabilitiesOf(url).testFlag(DriverCapability::Sizes) || m_sizesInFlight.contains(url))
        co_return;
    QPointer<FileListController> self(this);
    const quint64 generation = m_metricsGeneration;
    m_sizesInFlight.insert(url);
    std::optional<qint64> total;
    std::optional<QString> failure;
    try {
        SizesService service;
        const SizesService::ProgressCallback noProgress;
        const CancellationToken never;
        QFuture<SizesTree> sizing = service.calculate(url, noProgress, never);
        total = (co_await WorkPool::joining(sizing)).root().totalBytes();
    } catch (const PelkError &error) {
        failure = error.message();
    }
    if (!self || generation != m_metricsGeneration)
        co_return;
    m_sizesInFlight.remove(url);
    if (total)
        m_model->setFolderSize(url, *total);
    if (failure)
        showActionFailure(*failure); // asked for by the user: told where the list shows it
}

// --- Drag marks ----------------------------------------------------------------------------

void FileListController::beginDrag(const QUrl &grabbed, bool carriesSelection)
{
    const bool wholeSelection = carriesSelection && m_selection.contains(grabbed) && m_selection.size() > 1;
    m_model->setDraggingURLs(wholeSelection ? m_selection : QSet<QUrl>{grabbed});
    m_dragGrabbed = grabbed;
    m_dragReleaseTimer.start();
}

// The grabbed row comes back; the others stay dimmed only while they are still selected.
void FileListController::releaseGrabbedRow()
{
    QSet<QUrl> dragging = m_model->draggingURLs();
    dragging.remove(std::exchange(m_dragGrabbed, QUrl()));
    if (!dragging.intersects(m_selection))
        dragging.clear();
    m_model->setDraggingURLs(dragging);
}

void FileListController::endDrag()
{
    m_dragReleaseTimer.stop();
    m_dragGrabbed = QUrl();
    m_model->setDraggingURLs({});
}

} // namespace Pelk
