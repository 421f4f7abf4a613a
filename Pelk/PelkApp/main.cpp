#include "Views/MainWindow.h"

#include "Platform/ProcessMemory.h"

#include <QApplication>

int main(int argc, char **argv)
{
    Pelk::ProcessMemory::applyPolicy();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelk"));
    QApplication::setOrganizationName(QStringLiteral("Pelk"));
    QApplication::setDesktopFileName(QStringLiteral("pelk"));

    Pelk::MainWindow window;
    window.show();
    return app.exec();
}
