// A developer gallery of the file-operation sheets that scan trees, for looking at them (and
// taking screenshots under Xvfb): `pelk-bench sheets-gallery duplicates|sizes DIR [--content]
// [--expand]` shows the sheet on DIR and starts its scan at once; --content finds duplicates
// by content, --expand opens the size tree's root when the scan ends. Runs until closed.
#include "BenchRegistry.h"

#include "Views/Sheets/FileOperations/DuplicatesSheet.h"
#include "Views/Sheets/FileOperations/SizesSheet.h"
#include "Views/Sheets/FileOperations/SizesTreeView.h"

#include <QApplication>
#include <QDir>
#include <QTreeWidget>

#include <cstdio>

using namespace Pelk;

namespace {

int sheetsGallery(const QStringList &arguments)
{
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: sheets-gallery duplicates|sizes DIR [--content] [--expand]\n");
        return 2;
    }
    const QUrl root = QUrl::fromLocalFile(QDir(arguments.at(1)).absolutePath());
    QDialog *sheet = nullptr;
    if (arguments.at(0) == QLatin1String("duplicates")) {
        auto *duplicates = new DuplicatesSheet(nullptr, root);
        if (arguments.contains(QLatin1String("--content")))
            duplicates->setStrategy(DuplicatesService::Strategy::ContentHash);
        duplicates->run();
        sheet = duplicates;
    } else {
        auto *sizes = new SizesSheet(root);
        if (arguments.contains(QLatin1String("--expand"))) {
            QObject::connect(sizes, &SizesSheet::scanFinished, sizes, [sizes] {
                if (QTreeWidgetItem *top = sizes->tree()->topLevelItem(0))
                    top->setExpanded(true);
            });
        }
        sizes->run();
        sheet = sizes;
    }
    sheet->resize(760, 560);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    return qApp->exec();
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(sheetsGallery, "sheets-gallery", "duplicates|sizes DIR [--content] [--expand]", sheetsGallery)
