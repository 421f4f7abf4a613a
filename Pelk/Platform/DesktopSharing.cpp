/*
 * Hands files over either as attachments of a new mail, through a detached xdg-email process, or
 * through the clipboard.
 */
#include "DesktopSharing.h"

#include "Platform/DesktopApplications.h"

#include "Models/AppState/LocalURL.h"
#include "Models/FileActions/FilePasteboard.h"
#include "Platform/ProcessRunner.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Pelk::DesktopSharing {

namespace {
QString emailProgram()
{
    return ProcessRunner::findExecutable(QStringLiteral("xdg-email"));
}
} // namespace

bool canEmail()
{
    return !emailProgram().isEmpty();
}

void sendByEmail(const QList<QUrl> &files)
{
    QStringList argv{emailProgram()};
    for (const QUrl &url : files) {
        // Each file gets its own option: /a and /b give "--attach /a --attach /b". A URL without a
        // clean path is left out.
        if (const auto path = LocalURL::cleanPath(url))
            argv << QStringLiteral("--attach") << *path;
    }
    DesktopApplications::launch(argv);
}

void copyFiles(const QList<QUrl> &files)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        FilePasteboard::writeFiles(*clipboard, files, false);
}

} // namespace Pelk::DesktopSharing
