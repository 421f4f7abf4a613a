#pragma once

#include <QUrl>

#include <functional>

namespace Pelk {

class AppState;
class SheetHost;
class SheetState;

// The sheets of the file operations, registered with a window's sheet host, one per field
// of the sheet state: new file, new folder with selection, new from template, link, archive,
// bulk rename, duplicates, folder sizes and permissions. The new file and new folder sheets
// work in the sheet state's newFileFolder (the home folder when it is absent).
namespace FileOperationSheets {

// selectCreated, when given, is told of a new file so the window's list can select it once
// it shows it (the sheet itself makes it the window's selection).
void install(SheetHost &host, AppState &app, SheetState &sheets, std::function<void(const QUrl &)> selectCreated = {});

} // namespace FileOperationSheets

} // namespace Pelk
