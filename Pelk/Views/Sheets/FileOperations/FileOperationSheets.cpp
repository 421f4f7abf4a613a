/*
 * Registers one factory per sheet with the host, each under the name of a sheet state field. A
 * factory builds its sheet only when the host calls it, with the field's value and the window that
 * becomes the parent. The factories whose names end in "Presented" ignore that value and read what
 * they need from the SheetState, while the others unpack their URL or URLs from it.
 */
#include "FileOperationSheets.h"

#include "ArchiveSheet.h"
#include "BulkRenameSheet.h"
#include "DuplicatesSheet.h"
#include "NewFileSheet.h"
#include "NewFolderWithSelectionSheet.h"
#include "NewFromTemplateSheet.h"
#include "PermissionsSheet.h"
#include "SizesSheet.h"
#include "SymlinkSheet.h"

#include "Archives/ArchiveService.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/SheetState.h"

namespace Pelk::FileOperationSheets {

namespace {

// Called from inside the factories, so the folder is the one set when the sheet is built, not when
// install ran.
QUrl folderOrHome(const SheetState &sheets)
{
    return sheets.newFileFolder().isEmpty() ? FileNameCodec::fileUrl(Paths::homeDir()) : sheets.newFileFolder();
}

} // namespace

void install(SheetHost &host, AppState &app, SheetState &sheets, std::function<void(const QUrl &)> selectCreated)
{
    // The factories outlive this call and keep these plain pointers, so app and sheets must exist
    // for as long as the host may build a sheet.
    AppState *state = &app;
    SheetState *fields = &sheets;
    host.setFactory(QStringLiteral("isNewFilePresented"), [state, fields, selectCreated](const QVariant &, QWidget *window) -> QDialog * {
        auto *sheet = new NewFileSheet(state, folderOrHome(*fields), window);
        // Calling an empty std::function throws, so it is connected only when given. With the
        // sheet as context, the connection ends with the sheet.
        if (selectCreated)
            QObject::connect(sheet, &NewFileSheet::fileCreated, sheet, selectCreated);
        return sheet;
    });
    host.setFactory(QStringLiteral("isNewFolderWithSelectionPresented"),
                    [fields, selectCreated](const QVariant &, QWidget *window) -> QDialog * {
                        auto *sheet = new NewFolderWithSelectionSheet(folderOrHome(*fields), fields->nfwsURLs(), window);
                        if (selectCreated)
                            QObject::connect(sheet, &NewFolderWithSelectionSheet::folderCreated, sheet, selectCreated);
                        return sheet;
                    });
    host.setFactory(QStringLiteral("isNewFromTemplatePresented"), [fields](const QVariant &, QWidget *window) -> QDialog * {
        return new NewFromTemplateSheet(*fields, window);
    });
    host.setFactory(QStringLiteral("isSymlinkPresented"), [fields](const QVariant &, QWidget *window) -> QDialog * {
        return new SymlinkSheet(*fields, window);
    });
    // A variant that holds no such list gives an empty one, not an error.
    host.setFactory(QStringLiteral("archiveURLs"), [](const QVariant &value, QWidget *window) -> QDialog * {
        return new ArchiveSheet(value.value<QList<QUrl>>(), ArchiveService::shared(), window);
    });
    // AppState is the receiver, so the connection ends when either it or the sheet is destroyed.
    host.setFactory(QStringLiteral("bulkRenameURLs"), [state](const QVariant &value, QWidget *window) -> QDialog * {
        auto *sheet = new BulkRenameSheet(value.value<QList<QUrl>>(), window);
        // The renamed rows are the selection, as a paste's copies are.
        QObject::connect(sheet, &BulkRenameSheet::renamed, state, &AppState::itemsMade);
        return sheet;
    });
    // The sheet takes AppState as well, because its Reveal button also moves the first pane's
    // active tab to the folder.
    host.setFactory(QStringLiteral("duplicatesRoot"), [state](const QVariant &value, QWidget *window) -> QDialog * {
        return new DuplicatesSheet(state, value.toUrl(), window);
    });
    host.setFactory(QStringLiteral("sizesRoot"), [](const QVariant &value, QWidget *window) -> QDialog * {
        return new SizesSheet(value.toUrl(), window);
    });
    host.setFactory(QStringLiteral("permissionsURL"), [](const QVariant &value, QWidget *window) -> QDialog * {
        return new PermissionsSheet(value.toUrl(), window);
    });
}

} // namespace Pelk::FileOperationSheets
