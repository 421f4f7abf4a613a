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

// Applications from the desktop entries of $XDG_DATA_HOME and $XDG_DATA_DIRS, and the MIME
// associations of the mimeapps.list files, read afresh on every call (the menu asks once when
// it is built). Starting one builds its argument vector from the Exec line; nothing ever goes
// through a shell.
namespace DesktopApplications {

QStringList applicationFolders();
std::optional<DesktopApplication> byId(const QString &id);
// Every application with a shown desktop entry, by name.
QList<DesktopApplication> all();
// The MIME type of a local file, from its name and, when that says nothing, its contents.
QString mimeTypeOf(const QUrl &url);
// The desktop's default for the type: its mimeapps.list choice, else the first that handles it.
std::optional<DesktopApplication> defaultFor(const QString &mimeType);
// Every application that handles the type (its parents' handlers after its own), the added
// associations first, the removed ones left out, each once.
QList<DesktopApplication> allFor(const QString &mimeType);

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
