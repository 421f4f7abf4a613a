// pelk-bench cloud-drives-pane: shows the cloud drives settings page alone in a window, as the
// settings window will host it, for a look at it (screenshots) before that window lands.
#include "BenchRegistry.h"

#include "Views/Connections/CloudDrivesSettingsView.h"

#include <QApplication>

namespace {

int cloudDrivesPane(const QStringList &)
{
    auto *view = new Pelk::CloudDrivesSettingsView;
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(QStringLiteral("Cloud Drives"));
    view->resize(680, 520);
    view->show();
    return qApp->exec();
}

} // namespace

PELK_BENCH_WIDGETS_COMMAND(cloudDrivesPane, "cloud-drives-pane", "", cloudDrivesPane)
