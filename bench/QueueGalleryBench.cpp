// A developer gallery of the transfer queue's views, for looking at them (and taking
// screenshots under Xvfb): `pelk-bench queue-gallery strip|panel|sync`. It runs until the
// window is closed, over sample folders and jobs of its own.
#include "BenchRegistry.h"

#include "AppServices.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowStores.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Queue/QueueViewModel.h"
#include "Views/Queue/FolderSyncSheet.h"
#include "Views/Queue/QueuePanel.h"
#include "Views/Queue/QueueStrip.h"
#include "Models/AppState/SheetState.h"

#include "Transfers/TransferQueue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <utime.h>

using namespace Pelk;

namespace {

// Creates the parent folders as needed and gives the file a fixed modification time, so the sync
// section compares the same dates in every run.
void writeFile(const QString &path, int size, qint64 seconds = 1'600'000'000)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'x'));
    // Closing writes out the buffered bytes, which sets the modification time anew, so it must
    // come before utime.
    file.close();
    const struct utimbuf times{seconds, seconds};
    ::utime(QFile::encodeName(path).constData(), &times);
}

// Builds a job by hand in the given state. Its paths are only for show: the job is handed to a
// view model and never put in the queue.
TransferJob sample(TransferStatus status, const QString &name, const QString &folder, qint64 done, std::optional<qint64> total,
                   TransferKind kind = TransferKind::copy)
{
    TransferJob job = TransferJob::make(kind, QUrl::fromLocalFile(QStringLiteral("/home/ada/Downloads/") + name),
                                        QUrl::fromLocalFile(QStringLiteral("/home/ada/") + folder + QLatin1Char('/') + name));
    job.status = std::move(status);
    job.bytesTransferred = done;
    job.bytesTotal = total;
    // The kind is read from job.status because the parameter has been moved from. A running job
    // gets a start four seconds back, so its bytes have a time to stand against: 412,000,000 bytes
    // in 4 s are 103 MB a second.
    if (job.status.kind() == TransferStatus::Kind::running)
        job.startedAt = QDateTime::currentDateTimeUtc().addSecs(-4);
    return job;
}

// The two running jobs must stay first, since the strip section takes jobs[0] and jobs[1]. A total
// of nullopt stands for a size not known.
QList<TransferJob> everyState()
{
    return {
        sample(TransferStatus::running(), QStringLiteral("holiday-video-2024.mov"), QStringLiteral("Movies"), 412'000'000, 1'024'000'000),
        sample(TransferStatus::running(), QStringLiteral("thesis.pdf"), QStringLiteral("Documents"), 1'200'000, 4'800'000, TransferKind::move),
        sample(TransferStatus::queued(), QStringLiteral("photos-archive.zip"), QStringLiteral("Backups"), 0, std::nullopt),
        sample(TransferStatus::paused(), QStringLiteral("dataset.csv"), QStringLiteral("Projects"), 30'000, 90'000),
        sample(TransferStatus::completed(), QStringLiteral("notes.md"), QStringLiteral("Documents"), 2'048, 2'048),
        sample(TransferStatus::failed(TransferError::sourceMissing()), QStringLiteral("old-report.docx"), QStringLiteral("Archive"), 0, 51'200),
        sample(TransferStatus::skipped(), QStringLiteral("README.txt"), QStringLiteral("Projects"), 0, std::nullopt),
    };
}

// The window comes back without a parent, so the caller owns it. Both view models are held by
// reference in the strips and must outlive it.
QWidget *stripSection(const QString &root, QueueViewModel &running, QueueViewModel &idle)
{
    auto *window = new QWidget;
    auto *column = new QVBoxLayout(window);
    column->setSpacing(18);
    // Each strip gets an AppState and a SheetState of its own, so the two can show a different
    // selection side by side.
    auto addStrip = [&](const QString &title, QueueViewModel &vm, const QString &folder, const QList<QUrl> &selection) {
        auto *app = new AppState(AppServices::current().windowStores(), window);
        app->activePane()->activeTab()->navigate(QUrl::fromLocalFile(folder));
        app->setSelectedURLs(QSet<QUrl>(selection.begin(), selection.end()));
        auto *sheets = new SheetState(window);
        column->addWidget(new QLabel(title, window));
        column->addWidget(new QueueStrip(*app, *sheets, vm, PreferencesStore::shared(), window));
    };
    addStrip(QStringLiteral("Folder, idle queue"), idle, root + QStringLiteral("/Left"), {});
    addStrip(QStringLiteral("Selection, transfers running"), running, root + QStringLiteral("/Left"),
             {QUrl::fromLocalFile(root + QStringLiteral("/Left/a.txt")), QUrl::fromLocalFile(root + QStringLiteral("/Left/b.txt"))});
    // Takes up the spare height, so the strips stay together at the top.
    column->addStretch(1);
    window->resize(900, 220);
    return window;
}

int queueGallery(const QStringList &arguments)
{
    const QString section = arguments.value(0, QStringLiteral("panel"));
    if (section != QLatin1String("strip") && section != QLatin1String("panel") && section != QLatin1String("sync")) {
        std::fprintf(stderr, "usage: pelk-bench queue-gallery strip|panel|sync\n");
        return 2;
    }
    // Points the settings at an empty temporary folder before any view or store is made here, so
    // the gallery neither shows nor changes the developer's own. Being static, the folder lasts
    // until the program exits, beyond the stores used below.
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    // A fixed locale and style make screenshots comparable between machines.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QTemporaryDir samples;
    const QString root = samples.path();
    writeFile(root + QStringLiteral("/Left/a.txt"), 1500);
    writeFile(root + QStringLiteral("/Left/b.txt"), 2500);
    writeFile(root + QStringLiteral("/Left/photos/c.jpg"), 1'200'000);
    // The two sides differ on purpose: report.pdf is newer and larger on the left, clash is a file
    // on the left but a folder on the right, leftover.log exists only on the right, and the
    // remaining files only on the left.
    writeFile(root + QStringLiteral("/Left/report.pdf"), 250'000, 1'700'000'000);
    writeFile(root + QStringLiteral("/Left/clash"), 100);
    writeFile(root + QStringLiteral("/Right/report.pdf"), 240'000, 1'600'000'000);
    writeFile(root + QStringLiteral("/Right/clash/inside.txt"), 10);
    writeFile(root + QStringLiteral("/Right/leftover.log"), 10);

    TransferQueue queue;
    QueueViewModel vm(queue);
    // Shares the queue with vm but is not handed the samples, so its strip shows an idle queue.
    QueueViewModel idle(queue);
    vm.setBandwidthLimit(3'162'277);
    // The samples follow the queue's own first (empty) list.
    const bool stripOnly = section == QLatin1String("strip");
    // With vm as the context the call is dropped if vm is gone by then.
    QTimer::singleShot(500, &vm, [&vm, stripOnly] {
        const QList<TransferJob> jobs = everyState();
        vm.receive(stripOnly ? QList<TransferJob>{jobs[0], jobs[1]} : jobs);
    });
    // Declared last, so it is destroyed first, while the view models, the queue and the sample
    // folder its widgets use still exist.
    std::unique_ptr<QWidget> window;
    if (stripOnly) {
        window.reset(stripSection(root, vm, idle));
    } else if (section == QLatin1String("panel")) {
        window.reset(new QueuePanel(vm));
    } else {
        auto *sheet = new FolderSyncSheet(queue, QUrl::fromLocalFile(root + QStringLiteral("/Left")),
                                          QUrl::fromLocalFile(root + QStringLiteral("/Right")));
        // Starts the comparison at once, so the sheet opens on a plan without a click.
        sheet->model().runPlan();
        sheet->resize(900, 600);
        window.reset(sheet);
    }
    window->show();
    return qApp->exec();
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(queueGallery, "queue-gallery", "strip|panel|sync", queueGallery)
