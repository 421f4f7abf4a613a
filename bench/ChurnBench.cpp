// pelk-bench churn DIR SECONDS: shows DIR in a file list offscreen, as a pane of the window
// does, and for SECONDS makes 5 files a second in it and removes each a second later, the
// way a download folder or a build changes while it is shown. Prints what the list cost
// meanwhile and, as its last line, "CPU BLANK GROWTH": the CPU seconds the process used from
// the first change until the list had settled after the last, the blank frames (a reset of
// the rows, or a removal of all of them), and the growth of the resident memory in MiB.
#include "BenchRegistry.h"
#include "ShownList.h"

#include "Filesystem/FolderReader.h"
#include "Platform/BlockingWait.h"
#include "Platform/InotifyHub.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <deque>


using namespace Pelk;

namespace {

// Whether the rows are those of a fresh listing of the folder, in the same order.
bool rowsMatchAFreshListing(const FileListModel &model, const QUrl &folder)
{
    FolderReader::Options options;
    QList<FileEntry> fresh = FolderReader::read(folder, options);
    if (fresh.size() != model.rowCount())
        return false;
    QSet<QString> names;
    for (const FileEntry &entry : std::as_const(fresh))
        names.insert(entry.name());
    for (int row = 0; row < model.rowCount(); ++row) {
        if (!names.contains(model.entryAt(row).name()))
            return false;
    }
    return true;
}

int runChurn(const QStringList &arguments)
{
    bool ok = false;
    const double seconds = arguments.size() == 2 ? arguments.at(1).toDouble(&ok) : 0;
    if (!ok || seconds <= 0 || !QFileInfo(arguments.first()).isDir()) {
        std::fprintf(stderr, "usage: pelk-bench churn DIR SECONDS\n");
        return 2;
    }
    PelkBench::ShownList shown(arguments.first());
    FileListModel *model = shown.model();
    if (!shown.waitLoaded()) {
        std::fprintf(stderr, "the folder did not finish loading\n");
        return 1;
    }
    blockingWait(InotifyHub::shared().settled());
    PelkBench::ShownList::spin(1000); // the first git look-up, the visible rows' icons
    const int rowsBefore = model->rowCount();

    int blank = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, model, [&blank] { ++blank; });
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, model,
                     [&blank, model](const QModelIndex &, int first, int last) {
                         if (first == 0 && last == model->rowCount() - 1)
                             ++blank;
                     });
    int rowSignals = 0;
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(model, signal, model, [&rowSignals] { ++rowSignals; });

    const QString dir = QFileInfo(arguments.first()).absoluteFilePath();
    const qint64 residentBefore = PelkBench::currentResidentBytes();
    const double cpuBefore = PelkBench::cpuSeconds();
    // Every 200 ms one file is made; each goes again a second after it came.
    std::deque<QString> made;
    int serial = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const QString path = dir + QStringLiteral("/pelk-churn-%1.tmp").arg(++serial, 6, 10, QLatin1Char('0'));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("churn\n");
        made.push_back(path);
        if (made.size() > 5) {
            QFile::remove(made.front());
            made.pop_front();
        }
    });
    ticks.start(200);
    PelkBench::ShownList::spin(int(seconds * 1000));
    ticks.stop();
    for (const QString &path : made)
        QFile::remove(path);
    // The last changes reach the list (a delivery waits 0.2 s at most), and it settles.
    PelkBench::ShownList::spin(1000);
    while (!model->isSettled() || shown.controller()->isLoading())
        PelkBench::ShownList::spin(50);
    const double used = PelkBench::cpuSeconds() - cpuBefore;
    const double growthMiB = double(PelkBench::currentResidentBytes() - residentBefore) / 1048576.0;

    std::printf("entries: %d before, %d after, files made and removed: %d in %.0f s\n", rowsBefore, model->rowCount(),
                serial, seconds);
    std::printf("row insertions and removals: %d, listings: %d\n", rowSignals, shown.loads() - 1);
    std::printf("rows match a fresh listing: %s\n", rowsMatchAFreshListing(*model, shown.folder()) ? "yes" : "NO");
    std::printf("%.3f %d %.1f\n", used, blank, growthMiB);
    std::fflush(stdout);
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(churn, "churn", "DIR SECONDS", runChurn)
