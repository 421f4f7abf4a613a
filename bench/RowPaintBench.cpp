// `pelk-bench row-paint [ROWS]`: the cost of drawing one file row with the delegate, with the
// texts given by the model and with the delegate formatting them itself. Prints the two
// figures in microseconds per row as its last line.
#include "BenchRegistry.h"

#include "Git/GitFileEntry.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/FileRowDelegate.h"
#include "Views/FileList/FileRowTexts.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <cstdio>

using namespace Pelk;

namespace {

// Builds rows that vary by their number alone, so two models of the same count differ only in
// whether they carry the texts. Row 27, for example, is a directory named "file number 27.pdf" of
// 213813 bytes, modified 27 hours ago. The caller owns the model.
QStandardItemModel *sampleRows(int count, bool withTexts)
{
    auto *model = new QStandardItemModel;
    const QDateTime now = QDateTime::currentDateTime();
    const char *extensions[] = {"txt", "cpp", "png", "pdf", "tar.gz", ""};
    for (int n = 0; n < count; ++n) {
        FileEntry entry;
        const QString extension = QString::fromLatin1(extensions[n % 6]);
        entry.setName(QStringLiteral("file number %1").arg(n) + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension));
        entry.setURL(QUrl::fromLocalFile(QStringLiteral("/bench/") + entry.name()));
        // Widened before multiplying, as the product passes the range of int beyond row 271181.
        entry.setSize(qint64(n) * 7919);
        entry.setDirectory(n % 9 == 0);
        entry.setModifiedDate(now.addSecs(-qint64(n) * 3600));
        auto *item = new QStandardItem(entry.name());
        item->setData(QVariant::fromValue(entry), FileListRole::Entry);
        item->setData(true, FileListRole::InRepo);
        if (n % 5 == 0)
            item->setData(QVariant::fromValue(GitFileEntry{entry.url(), GitFileStatus::unmodified, GitFileStatus::modified}),
                          FileListRole::GitEntry);
        // Only directories, every ninth row, are given a number here; the others pass nullopt.
        // `now` is the same moment the dates were counted back from.
        if (withTexts)
            item->setData(QVariant::fromValue(FileRowText::make(entry, n % 9 == 0 ? std::optional<int>(n) : std::nullopt,
                                                                std::nullopt, now)),
                          FileListRole::RowTexts);
        model->appendRow(item);
    }
    return model;
}

double microsecondsPerRow(int count, bool withTexts)
{
    std::unique_ptr<QStandardItemModel> model(sampleRows(count, withTexts));
    FileRowDelegate delegate;
    // One row high: the rows are all painted over each other in the same place, so the canvas does
    // not grow with the count.
    QImage canvas(900, delegate.rowHeight(), QImage::Format_ARGB32_Premultiplied);
    QStyleOptionViewItem option;
    option.rect = canvas.rect();
    option.state = QStyle::State_Enabled;
    option.palette = QPalette();
    QPainter painter(&canvas);
    for (int n = 0; n < std::min(count, 200); ++n) // warm the icon theme and font caches
        delegate.paint(&painter, option, model->index(n, 0));
    // Started after the model is built and the warm-up is done, so neither is in the figure.
    QElapsedTimer timer;
    timer.start();
    for (int n = 0; n < count; ++n)
        delegate.paint(&painter, option, model->index(n, 0));
    // Nanoseconds to microseconds, then per row: 20000 rows in 100 ms give 5.0. The count must be
    // above zero, which rowPaint() checks.
    return double(timer.nsecsElapsed()) / 1000.0 / count;
}

int rowPaint(const QStringList &arguments)
{
    const int count = arguments.isEmpty() ? 20000 : arguments.first().toInt();
    // toInt() gives 0 for text that is not a number, so that ends here along with zero and
    // negative counts.
    if (count <= 0) {
        std::fprintf(stderr, "usage: pelk-bench row-paint [ROWS]\n");
        return 2;
    }
    const double given = microsecondsPerRow(count, true);
    const double formatted = microsecondsPerRow(count, false);
    // The worded figures go to stderr, leaving stdout with just the two numbers for a script to
    // read.
    std::fprintf(stderr, "row paint: %.1f us with texts from the model, %.1f us formatting them\n", given, formatted);
    std::printf("%.1f %.1f\n", given, formatted);
    return 0;
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(rowPaint, "row-paint", "[ROWS]", rowPaint)
