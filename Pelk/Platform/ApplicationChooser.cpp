/*
 * Runs a modal file dialog for picking applications and filters what comes back, because the
 * dialog's "All files" filter also lets plain documents through. choose() passes the selection to
 * acceptedOnly(), which asks accepts() about each path.
 */
#include "ApplicationChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace Pelk::ApplicationChooser {

std::optional<QStringList> choose(bool several, const QString &prompt)
{
    QFileDialog dialog(QApplication::activeWindow(), several ? QStringLiteral("Choose Applications") : QStringLiteral("Choose an Application"));
    // Where the desktop keeps its entries; any other folder is a step away.
    if (QFileInfo(QStringLiteral("/usr/share/applications")).isDir())
        dialog.setDirectory(QStringLiteral("/usr/share/applications"));
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Keeps the user from renaming, deleting or creating files from within the dialog.
    dialog.setOption(QFileDialog::ReadOnly, true);
    // Executables carry no suffix of their own, so every file stays choosable.
    dialog.setNameFilters({QStringLiteral("Applications (*.desktop)"), QStringLiteral("All files (*)")});
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The list can be empty when nothing picked was an application; that differs from nullopt,
    // which means cancelled.
    return acceptedOnly(dialog.selectedFiles());
}

bool accepts(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile())
        return false;
    // A desktop entry needs no execute permission; the suffix is compared with case.
    return info.suffix() == QLatin1String("desktop") || info.isExecutable();
}

QStringList acceptedOnly(const QStringList &paths)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (accepts(path))
            kept << path;
    }
    return kept;
}

} // namespace Pelk::ApplicationChooser
