// A developer gallery of the file-operation sheets that scan trees, for looking at them (and
// taking screenshots under Xvfb): `pelk-bench sheets-gallery duplicates|sizes|rename DIR
// [--content] [--expand]` shows the sheet on DIR and starts its scan at once; --content finds
// duplicates by content, --expand opens the size tree's root when the scan ends; rename shows
// the bulk rename sheet over DIR's files with a numbering and a find/replace step (nothing is
// renamed unless Rename is pressed). `sheets-gallery clipboard` shows the clipboard history sheet
// over sample entries with the poll running (what is copied meanwhile shows up); it keeps running
// after the sheet closes, so that an entry copied back stays on the X clipboard until it is ended;
// `sheets-gallery snippets [--edit|--new]` the snippets sheet over sample snippets kept in a
// temporary file, with the editor open on the first one or on a new one. Runs until closed.
#include "BenchRegistry.h"

#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Models/SnippetsStore/SnippetsStore.h"
#include "Views/ClipboardHistorySheet/ClipboardHistorySheet.h"
#include "Views/Snippets/SnippetsSheet.h"

#include "Views/Sheets/FileOperations/BulkRenameSheet.h"
#include "Views/Sheets/FileOperations/DuplicatesSheet.h"
#include "Views/Sheets/FileOperations/SizesSheet.h"
#include "Views/Sheets/FileOperations/SizesTreeView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

using namespace Pelk;

namespace {

QDialog *clipboardSheet()
{
    ClipboardHistory &history = ClipboardHistory::shared();
    const QDateTime now = QDateTime::currentDateTime();
    const QList<std::pair<QString, int>> samples{
        {QStringLiteral("git log --oneline --graph --decorate --all | head -n 40\n") + QString(190, QLatin1Char('=')), 7200},
        {QStringLiteral("<img src=\"https://example.com/x.png\"> stays plain text"), 3600},
        {QStringLiteral("first line\nsecond line\nthird line"), 600},
        {QStringLiteral("/home/ana/Projects/pelk/README.md"), 90},
        {QStringLiteral("ssh -J bastion.example.com build@10.0.4.12"), 5},
    };
    QList<ClipboardHistory::Entry> entries;
    for (const auto &[text, age] : samples)
        entries.prepend({QUuid::createUuid(), text, now.addSecs(-age)});
    history.setEntries(entries);
    history.start();
    // X keeps a copied text only while its owner runs.
    QApplication::setQuitOnLastWindowClosed(false);
    return new ClipboardHistorySheet(history);
}

QDialog *snippetsSheet(const QStringList &arguments)
{
    static QTemporaryDir folder;
    auto *store = new SnippetsStore(ClipboardHistory::shared(), folder.filePath(QStringLiteral("snippets.json")));
    store->upsert({QUuid::createUuid(), QStringLiteral("/gs"), QStringLiteral("git status --short --branch"), QStringLiteral("Short status")});
    store->upsert({QUuid::createUuid(), QStringLiteral("/deploy"),
                   QStringLiteral("rsync -av --delete ./dist/ web@{{clipboard}}:/srv/site/\nssh web@{{clipboard}} 'systemctl reload nginx'\necho done"),
                   QString()});
    auto *sheet = new SnippetsSheet(*store);
    store->setParent(sheet);
    if (arguments.contains(QLatin1String("--edit")))
        QTimer::singleShot(300, sheet, [sheet] { sheet->editRow(0); });
    else if (arguments.contains(QLatin1String("--new")))
        QTimer::singleShot(300, sheet, [sheet] { sheet->addSnippet(); });
    return sheet;
}

int sheetsGallery(const QStringList &arguments)
{
    QDialog *text = nullptr;
    if (!arguments.isEmpty() && arguments.at(0) == QLatin1String("clipboard"))
        text = clipboardSheet();
    else if (!arguments.isEmpty() && arguments.at(0) == QLatin1String("snippets"))
        text = snippetsSheet(arguments);
    if (text) {
        text->setAttribute(Qt::WA_DeleteOnClose);
        text->show();
        return qApp->exec();
    }
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: sheets-gallery duplicates|sizes|rename DIR [--content] [--expand] | clipboard | snippets [--edit|--new]\n");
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

PELK_BENCH_WIDGETS_COMMAND(sheetsGallery, "sheets-gallery",
                           "duplicates|sizes|rename DIR [--content] [--expand] | clipboard | snippets [--edit|--new]", sheetsGallery)
