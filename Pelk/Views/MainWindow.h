#pragma once

#include <QMainWindow>

namespace Pelk {

// The main window. Its centre is filled by the pane container once it exists.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace Pelk
