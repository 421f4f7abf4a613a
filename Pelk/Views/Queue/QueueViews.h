#pragma once

class QWidget;

namespace Pelk {

class ActionRegistry;
class AppState;
class QueueStrip;
class SheetHost;

namespace QueueViews {
// The queue's views in a window: makes the status strip (the caller places it along the
// bottom), gives the sheet host the queue panel and the folder sync sheet, and binds the
// window's Ctrl+Alt+Q to open and close the panel. Everything reads QueueViewModel::shared().
QueueStrip *install(QWidget *window, AppState &app, SheetHost &sheets, ActionRegistry &actions);
} // namespace QueueViews

} // namespace Pelk
