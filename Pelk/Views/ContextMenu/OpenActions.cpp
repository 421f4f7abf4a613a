/*
 * Starts programs on files and folders, moves panes to a folder and asks for new windows.
 * Applications from desktop entries, whether picked in the submenu, in the chooser or by path, all
 * pass through openWith, which builds the argument vector and wraps it in a terminal when the
 * entry wants one. Paths are taken from URLs in one helper, so each launch treats odd file names
 * alike. The only shared state is the URL handler: until setURLHandler installs one, a request for
 * a new window does nothing.
 */
#include "OpenActions.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/LocalURL.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/URLScheme/PelkURL.h"
#include "Platform/ApplicationChooser.h"
#include "Platform/DesktopEntryCatalog.h"
#include "Platform/DesktopOpener.h"
#include "Platform/FileNameCodec.h"
#include "Platform/TerminalApps.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>
#include <QUrlQuery>

namespace Pelk::OpenActions {

namespace {

// Through the codec: a name that is not UTF-8 reaches the program as its own bytes.
QString localPath(const QUrl &url)
{
    // A URL without a clean local path becomes an empty string, not an error.
    return LocalURL::cleanPath(url).value_or(QString());
}

QString nameOf(const DesktopApplication &application)
{
    return application.name;
}

// Without an application shell (tools, tests) there is no window to open.
void noWindow(const QUrl &)
{
}

URLHandler &handler()
{
    // Created on first use, so it exists however early setURLHandler is called. The reference
    // returned is what lets that function replace it.
    static URLHandler current = noWindow;
    return current;
}

} // namespace

void openWith(const DesktopApplication &application, const QUrl &file)
{
    // An empty vector means there is no command to run for this file, so nothing starts.
    const QStringList argv = DesktopApplications::commandFor(application, localPath(file));
    if (argv.isEmpty())
        return;
    if (application.terminal) {
        // A program that needs a terminal is not started at all when none is found. Otherwise it
        // runs in the folder holding the file: /home/ada for /home/ada/a.txt.
        const QString terminal = TerminalApps::find();
        if (!terminal.isEmpty())
            DesktopApplications::launch(TerminalApps::runIn(terminal, argv), QFileInfo(localPath(file)).absolutePath());
        return;
    }
    DesktopApplications::launch(argv, QFileInfo(localPath(file)).absolutePath());
}

void openWithApplicationAt(const QString &path, const QUrl &file)
{
    if (!ApplicationChooser::accepts(path))
        return;
    if (path.endsWith(QLatin1String(".desktop"))) {
        if (const std::optional<DesktopApplication> application = DesktopEntryCatalog::entryAt(path))
            openWith(*application, file);
        // Returns even when the entry could not be read, so a desktop file is never run as if it
        // were a program itself.
        return;
    }
    const QString item = localPath(file);
    if (!item.isEmpty())
        DesktopApplications::launch({path, item}, QFileInfo(item).absolutePath());
}

void fillOpenWith(QMenu *menu, const QUrl &file, const std::optional<DesktopApplication> &preferred,
                  const QList<DesktopApplication> &others, const QList<DesktopApplication> &all, QWidget *window)
{
    if (!preferred) {
        // The menu is the context object of these connections, so they end with it; the lambdas
        // own copies of the file and application, because the caller's references need not last
        // until a click.
        QObject::connect(menu->addAction(QObject::tr("Default Application")), &QAction::triggered, menu,
                         [file] { DesktopOpener::open(file); });
    } else {
        const DesktopApplication application = *preferred;
        QObject::connect(menu->addAction(nameOf(application) + QStringLiteral(" (default)")), &QAction::triggered, menu,
                         [application, file] { openWith(application, file); });
    }
    if (!others.isEmpty()) {
        menu->addSeparator();
        for (const DesktopApplication &application : others) {
            QObject::connect(menu->addAction(nameOf(application)), &QAction::triggered, menu,
                             [application, file] { openWith(application, file); });
        }
    }
    menu->addSeparator();
    QPointer<QWidget> parent(window);
    QObject::connect(menu->addAction(QObject::tr("Choose Application…")), &QAction::triggered, menu,
                     [file, all, parent] { chooseApplicationAndOpen(file, all, parent); });
}

void chooseApplicationAndOpen(const QUrl &file, const QList<DesktopApplication> &applications, QWidget *window)
{
    QStringList names;
    for (const DesktopApplication &application : applications)
        names << application.name;
    bool chosen = false;
    const QString name = QInputDialog::getItem(window, QObject::tr("Choose Application"),
                                               QStringLiteral("Choose an application to open ") + file.fileName(),
                                               names, 0, false, &chosen);
    // On cancel, getItem gives back the preselected first name, which has a valid index, so chosen
    // must be checked too.
    const qsizetype index = names.indexOf(name);
    if (chosen && index >= 0)
        openWith(applications.at(index), file);
}

void openInOtherPane(AppState &app, const QUrl &folder)
{
    PaneState *other = app.otherPane();
    if (!other) {
        app.addPane();
        // Asked again after adding a pane, and checked again below, since there may still be no
        // second one.
        other = app.otherPane();
    }
    if (other)
        other->activeTab()->navigate(folder);
}

void openInTerminal(const QUrl &folder)
{
    const QString terminal = TerminalApps::find();
    if (terminal.isEmpty()) {
        DesktopOpener::open(folder);
        return;
    }
    DesktopApplications::launch({terminal}, localPath(folder));
}

void openInTerminalEditor(const QString &editor, const QUrl &file)
{
    const QString terminal = TerminalApps::find();
    if (terminal.isEmpty() || editor.isEmpty())
        return;
    const QString path = localPath(file);
    // The "--" ends the editor's options, so a path beginning with a dash is still taken as a
    // file.
    DesktopApplications::launch(TerminalApps::runIn(terminal, {editor, QStringLiteral("--"), path}),
                                QFileInfo(path).absolutePath());
}

QString findEditor(const QStringList &candidates)
{
    // The order of the candidates is the order of preference: /usr/bin wins over /usr/local/bin
    // when both hold the editor.
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    return {};
}

QString neovimPath()
{
    return findEditor({QStringLiteral("/usr/bin/nvim"), QStringLiteral("/usr/local/bin/nvim")});
}

QString vimPath()
{
    return findEditor({QStringLiteral("/usr/bin/vim"), QStringLiteral("/usr/local/bin/vim")});
}

QUrl openURL(const QUrl &folder)
{
    // A folder that cannot be expressed gives an invalid URL, which openInNewWindow tests for.
    return PelkURL::open(localPath(folder)).value_or(QUrl());
}

void openInNewWindow(const QUrl &folder)
{
    const QUrl url = openURL(folder);
    if (url.isValid() && handler())
        handler()(url);
}

void setURLHandler(URLHandler replacement)
{
    // An empty function restores the handler that does nothing, because calling an empty
    // std::function would throw.
    handler() = replacement ? std::move(replacement) : URLHandler(noWindow);
}

} // namespace Pelk::OpenActions
