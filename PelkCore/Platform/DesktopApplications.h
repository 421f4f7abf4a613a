#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Pelk {

// An installed application as its desktop entry describes it.
struct DesktopApplication
{
    QString id;       // the desktop file's id ("org.gnome.TextEditor.desktop")
    QString name;     // Name=
    QString exec;     // Exec=, as written
    bool terminal = false;
    bool noDisplay = false;
    QStringList mimeTypes;

    friend bool operator==(const DesktopApplication &a, const DesktopApplication &b) { return a.id == b.id; }
};

// The application side of desktop entries: where they live, the type of a file, and starting
// an application by argument vector built from its Exec line, never through a shell. The
// entries themselves are read by DesktopEntryCatalog.
namespace DesktopApplications {

QStringList applicationFolders();
// Where mimeapps.list files live besides the application folders: $XDG_CONFIG_HOME, then
// $XDG_CONFIG_DIRS.
QStringList configFolders();
// The MIME type of a local file, from its name and, when that says nothing, its contents.
// Reads the file: run it off the main thread.
QString mimeTypeOf(const QUrl &url);

// The Exec line split into words by the desktop entry rules (double quotes, backslash escapes).
QStringList splitExec(const QString &exec);
// The argument vector that opens the file with the application: the program resolved to an
// absolute path, each file field code (%f %F %u %U) replaced by the file's absolute path as
// one argument (the path is added at the end when there is none), other field codes dropped.
// Empty when the program cannot be found.
QStringList commandFor(const DesktopApplication &application, const QString &filePath);
// The argument vector that starts the application with no file: file field codes dropped.
// Empty when the program cannot be found.
QStringList launchCommand(const DesktopApplication &application);

// Starts a program by argument vector, in its own session so that it outlives the call, in
// the given working folder. Returns at once; failures are not reported.
void launch(const QStringList &argv, const QString &workingDirectory = {});

} // namespace DesktopApplications

} // namespace Pelk
