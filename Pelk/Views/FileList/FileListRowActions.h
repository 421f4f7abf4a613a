#pragma once

#include "Filesystem/FileEntry.h"
#include "Platform/ApplicationChooser.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace Pelk {

class FileListController;

// What a file list does with its rows: opening, the preview, inline rename, folder sizes (the
// item counts are FolderCountResolver's), and the marks of rows being dragged. A part of the
// list's controller, which forwards its calls here.
class FileListRowActions : public QObject
{
    Q_OBJECT
public:
    using Opener = std::function<QFuture<bool>(const QUrl &)>;

    explicit FileListRowActions(FileListController &list);

    void activate(const FileEntry &entry);
    void openInPreview(const FileEntry &entry);
    bool handleReturn();
    bool handleSpace();
    void chooseApplicationForOffer();
    void setDesktopOpener(Opener opener) { m_openWithDesktop = std::move(opener); }
    void setApplicationChooser(ApplicationChooser::Function chooser) { m_chooseApplication = std::move(chooser); }

    const QUrl &renamingURL() const { return m_renamingURL; }
    const QString &renameDraft() const { return m_renameDraft; }
    void setRenameDraft(const QString &text) { m_renameDraft = text; }
    void startRename(const QUrl &url);
    void cancelRename();
    void commitRename(const QUrl &url);

    bool isFolderSizeInFlight(const QUrl &url) const { return m_sizesInFlight.contains(url); }
    QCoro::Task<> calculateFolderSize(QUrl url);
    // Another folder is shown: sizes under way for the one left are dropped.
    void forgetFolderSizes();

    void beginDrag(const QUrl &grabbed, bool carriesSelection);
    void endDrag();
    void setDragReleaseDelay(int ms) { m_dragReleaseTimer.setInterval(ms); }

private:
    void navigateTo(const FileEntry &folder);
    QCoro::Task<> openWithDesktop(QUrl file);
    QCoro::Task<> runRename(QUrl from, QString name);
    void releaseGrabbedRow();

    FileListController &m_list;
    Opener m_openWithDesktop;
    ApplicationChooser::Function m_chooseApplication = &ApplicationChooser::choose;
    QUrl m_renamingURL;
    QString m_renameDraft;
    QString m_renameOriginal; // the name being renamed, bytes kept (FileNameCodec's form)
    QSet<QUrl> m_sizesInFlight;
    quint64 m_metricsGeneration = 0;
    QTimer m_dragReleaseTimer;
    QUrl m_dragGrabbed;
};

} // namespace Pelk
