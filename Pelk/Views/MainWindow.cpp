#include "MainWindow.h"

#include <QLabel>

namespace Pelk {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Pelk"));
    resize(1200, 800);
    setMinimumSize(900, 600);
    auto *placeholder = new QLabel(tr("No folder open"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

} // namespace Pelk
