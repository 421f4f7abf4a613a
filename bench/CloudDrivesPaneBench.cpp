// pelk-bench cloud-drives-pane [--dark]: shows the cloud drives settings page alone in a window,
// as the settings window will host it, for a look at it (screenshots) before that window lands.
#include "BenchRegistry.h"

#include "Views/Connections/CloudDrivesSettingsView.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace {

int cloudDrivesPane(const QStringList &arguments)
{
    if (arguments.contains(QLatin1String("--dark"))) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(36, 36, 38));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(28, 28, 30));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, QColor(50, 50, 52));
        dark.setColor(QPalette::ButtonText, Qt::white);
        QApplication::setPalette(dark);
    }
    auto *view = new Pelk::CloudDrivesSettingsView;
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(QStringLiteral("Cloud Drives"));
    view->resize(680, 520);
    view->show();
    return qApp->exec();
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(cloudDrivesPane, "cloud-drives-pane", "[--dark]", cloudDrivesPane)
