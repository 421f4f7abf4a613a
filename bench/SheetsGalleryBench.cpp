// A developer gallery of the file-operation sheets that scan trees, for looking at them (and
// taking screenshots under Xvfb): `pelk-bench sheets-gallery duplicates|sizes|rename DIR
// [--content] [--expand]` shows the sheet on DIR and starts its scan at once; --content finds
// duplicates by content, --expand opens the size tree's root when the scan ends; rename shows
// the bulk rename sheet over DIR's files with a numbering and a find/replace step (nothing is
// renamed unless Rename is pressed). Runs until closed.
#include "BenchRegistry.h"

#include "Views/Sheets/FileOperations/BulkRenameSheet.h"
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
        std::fprintf(stderr, "usage: sheets-gallery duplicates|sizes|rename DIR [--content] [--expand]\n");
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
    } else if (arguments.at(0) == QLatin1String("rename")) {
        QList<QUrl> files;
        for (const QFileInfo &file : QDir(root.toLocalFile()).entryInfoList(QDir::Files, QDir::Name))
            files << QUrl::fromLocalFile(file.absoluteFilePath());
        auto *rename = new BulkRenameSheet(files);
        rename->addStep(0);
        rename->editStep(0, RenameSteps::Replace{QStringLiteral("e"), QStringLiteral("E")});
        rename->addStep(4);
        sheet = rename;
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

PELK_BENCH_WIDGETS_COMMAND(sheetsGallery, "sheets-gallery", "duplicates|sizes|rename DIR [--content] [--expand]", sheetsGallery)
