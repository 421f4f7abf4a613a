#include "FolderChooser.h"

#include "Platform/FileNameCodec.h"

#include <QApplication>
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
    if (start.isLocalFile())
        dialog.setDirectory(FileNameCodec::localPath(start));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return std::nullopt;
    return dialog.selectedUrls().constFirst();
}

} // namespace Pelk::FolderChooser
