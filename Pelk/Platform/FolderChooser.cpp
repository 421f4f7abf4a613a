#include "FolderChooser.h"

#include "Platform/FileNameCodec.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>

namespace Pelk::FolderChooser {

std::optional<QUrl> chooseFolder(const QUrl &start, const QString &message, const QString &buttonTitle)
{
    QFileDialog dialog(QApplication::activeWindow(), message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, true); // no new-folder button
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, buttonTitle);
    // At the named folder, or the nearest folder above it that exists: never the process's
    // working folder, where a dialog given a missing folder would open.
    if (start.isLocalFile()) {
        QString folder = QDir::cleanPath(FileNameCodec::localPath(start));
        while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
            folder = QFileInfo(folder).absolutePath();
        dialog.setDirectory(folder);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return std::nullopt;
    return dialog.selectedUrls().constFirst();
}

} // namespace Pelk::FolderChooser
