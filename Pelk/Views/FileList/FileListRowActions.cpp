#include "FileListRowActions.h"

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

FileListRowActions::FileListRowActions(FileListController &list)
    : m_list(list)
{
    m_dragReleaseTimer.setSingleShot(true);
    m_dragReleaseTimer.setInterval(FileListController::dragReleaseDelayMs);
    connect(&m_dragReleaseTimer, &QTimer::timeout, this, &FileListRowActions::releaseGrabbedRow);
}

void FileListRowActions::forgetFolderSizes()
{
    ++m_metricsGeneration;
    m_sizesInFlight.clear();
}

void FileListRowActions::navigateTo(const FileEntry &folder)
{
    // A remote tab keeps its session and moves like any other: its list lists the new
    // location through the session's driver.
    m_list.activeTab()->navigate(folder.url());
    if (m_list.m_capabilities.testFlag(DriverCapability::LocalPaths))
        m_list.m_app->persistPanePaths();
}

void FileListRowActions::activate(const FileEntry &entry)
{
    if (entry.isDirectory())
        navigateTo(entry);
    else if (FilesystemDrivers::capabilitiesOf(entry).testFlag(DriverCapability::LocalPaths))
        openWithDesktop(entry.url());
    // An item that is not a local file has no local application to open it.
}

QCoro::Task<> FileListRowActions::openWithDesktop(QUrl file)
{
    QPointer<FileListRowActions> self(this);
    const QUrl shown = m_list.folderURL();
    const QFuture<bool> opening = m_openWithDesktop ? m_openWithDesktop(file) : DesktopOpener::open(file);
    const bool opened = co_await WorkPool::joining(opening);
    // Told over the folder it happened in; another folder shown meanwhile hears nothing of it.
    if (opened || !self || m_list.folderURL() != shown)
        co_return;
    m_list.setActionMessage(QStringLiteral("No application is set up to open \u201C") + FileNameCodec::display(FileNameCodec::fileName(file))
                         + QStringLiteral("\u201D."),
                     file);
}

void FileListRowActions::chooseApplicationForOffer()
{
    const QUrl file = m_list.m_openWithOffer;
    if (file.isEmpty())
        return;
    const std::optional<QStringList> chosen = m_chooseApplication(false, QStringLiteral("Open"));
    const QStringList accepted = chosen ? ApplicationChooser::acceptedOnly(*chosen) : QStringList();
    if (accepted.isEmpty())
        return; // cancelled: the offer stays
    if (m_list.m_openWithOffer == file)
        m_list.setActionMessage(std::nullopt);
    // The entry is read and the program found on the disk.
    WorkPool::start(WorkPool::io(), [application = accepted.first(), file] { OpenActions::openWithApplicationAt(application, file); });
}

void FileListRowActions::openInPreview(const FileEntry &entry)
{
    if (entry.isDirectory())
        navigateTo(entry);
    else
        m_list.sheets().setQuickLookURL(entry.url());
}

bool FileListRowActions::handleReturn()
{
    if (!m_renamingURL.isEmpty() || m_list.selection().size() != 1)
        return false;
    const QUrl url = *m_list.selection().cbegin();
    if (!FilesystemDrivers::capabilitiesOf(url).testFlag(DriverCapability::Rename))
        return false;
    startRename(url);
    return true;
}

bool FileListRowActions::handleSpace()
{
    if (!m_renamingURL.isEmpty() || m_list.selection().isEmpty())
        return false;
    if (!m_list.sheets().quickLookURL().isEmpty()) {
        m_list.sheets().setQuickLookURL(QUrl());
        return true;
    }
    const QUrl lead = m_list.leadSelectedURL();
    m_list.sheets().setQuickLookURL(lead.isValid() ? lead : *m_list.selection().cbegin());
    return true;
}

void FileListRowActions::startRename(const QUrl &url)
{
    // The field shows the name as the list does (a stray byte as U+FFFD); the commit maps the
    // text back onto the name's own bytes (FileNameCodec::fromEdited).
    m_renameOriginal = url.isLocalFile() ? FileNameCodec::fileName(url) : url.fileName();
    m_renameDraft = FileNameCodec::display(m_renameOriginal);
    m_renamingURL = url;
    m_list.m_model->setRenamingURL(url);
    Q_EMIT m_list.renamingChanged();
}

void FileListRowActions::cancelRename()
{
    if (m_renamingURL.isEmpty())
        return;
    m_renamingURL = QUrl();
    m_list.m_model->setRenamingURL(QUrl());
    Q_EMIT m_list.renamingChanged();
    if (std::exchange(m_list.m_relistAfterRename, false))
        m_list.relist();
    else if (!m_list.m_loading)
        m_list.applyPendingChanges();
}

void FileListRowActions::commitRename(const QUrl &url)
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
        m_list.setActionMessage(*problem);
        Q_EMIT m_list.renameFinished(false);
        return;
    }
    runRename(url, name);
}

QCoro::Task<> FileListRowActions::runRename(QUrl from, QString name)
{
    QPointer<FileListRowActions> self(this);
    const QUrl shown = m_list.folderURL();
    const QUrl folder = from.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    const std::shared_ptr<FilesystemDriver> driver = FilesystemDrivers::shared().driverFor(from);
    std::optional<QString> failure;
    QUrl renamedTo;
    ++m_list.m_renamesRunning; // the rename's own changes wait for the listing that follows it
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
        --m_list.m_renamesRunning;
        m_list.applyPendingChanges();
        // Told over the folder it happened in; another folder shown meanwhile hears nothing of it.
        if (m_list.folderURL() == shown)
            m_list.setActionMessage(failure);
        Q_EMIT m_list.renameFinished(false);
        co_return;
    }
    m_list.setActionMessage(std::nullopt);
    if (m_list.selection().contains(from)) {
        QSet<QUrl> renamed = m_list.selection();
        renamed.remove(from);
        renamed.insert(renamedTo);
        m_list.setSelection(renamed);
    }
    // The snapshot still has the old name: drop it first, so no list is served the old name.
    m_list.m_selfInvalidating = folder;
    QFuture<void> invalidated = FilesystemCache::shared().invalidate(folder);
    co_await WorkPool::joining(invalidated);
    if (!self)
        co_return;
    m_list.m_selfInvalidating = QUrl();
    --m_list.m_renamesRunning;
    if (m_list.folderURL() == folder) {
        m_list.m_revealAfterLoad = true; // the renamed row may sort elsewhere
        m_list.relist();                 // removed and inserted; the rest stays as it is
    }
    Q_EMIT m_list.renameFinished(true);
}

QCoro::Task<> FileListRowActions::calculateFolderSize(QUrl url)
{
    if (!FilesystemDrivers::capabilitiesOf(url).testFlag(DriverCapability::Sizes) || m_sizesInFlight.contains(url))
        co_return;
    QPointer<FileListRowActions> self(this);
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
        m_list.m_model->setFolderSize(url, *total);
    if (failure)
        m_list.showActionFailure(*failure); // asked for by the user: told where the list shows it
}

void FileListRowActions::beginDrag(const QUrl &grabbed, bool carriesSelection)
{
    const bool wholeSelection = carriesSelection && m_list.selection().contains(grabbed) && m_list.selection().size() > 1;
    m_list.m_model->setDraggingURLs(wholeSelection ? m_list.selection() : QSet<QUrl>{grabbed});
    m_dragGrabbed = grabbed;
    m_dragReleaseTimer.start();
}

// The grabbed row comes back; the others stay dimmed only while they are still selected.
void FileListRowActions::releaseGrabbedRow()
{
    QSet<QUrl> dragging = m_list.m_model->draggingURLs();
    dragging.remove(std::exchange(m_dragGrabbed, QUrl()));
    if (!dragging.intersects(m_list.selection()))
        dragging.clear();
    m_list.m_model->setDraggingURLs(dragging);
}

void FileListRowActions::endDrag()
{
    m_dragReleaseTimer.stop();
    m_dragGrabbed = QUrl();
    m_list.m_model->setDraggingURLs({});
}

} // namespace Pelk
