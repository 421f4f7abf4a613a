// The tags, git, send-to and view sections of the file context menu.
#include "FileContextMenuParts.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/LocalURL.h"
#include "Models/AppState/PaneState.h"
#include "Models/FileActions/FileActions.h"
#include "Models/FileActions/FileMenuProbes.h"
#include "Models/FileActions/FilePasteboard.h"
#include "Models/FileActions/GitFileActions.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Git/GitService.h"
#include "Platform/DesktopApplications.h"
#include "Platform/DesktopSharing.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"
#include "Models/Tags/TagWrites.h"
#include "Tags/Tag.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListSort.h"
#include "Models/AppState/SheetState.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <memory>

namespace Pelk {

using namespace FileContextMenuParts;

namespace {

// Takes its arguments by value because the coroutine frame must own them: the menu entry that
// starts it may be gone before the last write ends. The items are tagged one after another, each
// write finishing before the next begins.
QCoro::Task<> applyTag(Tag tag, QList<QUrl> urls)
{
    // The writer outlives the menu: it belongs to the application's services.
    TagWrites *writes = &TagWrites::shared();
    for (const QUrl &url : urls) {
        QCoro::Task<> adding = writes->add(tag, url);
        // An exception thrown inside an awaited task comes out at the co_await, so the try block
        // stands inside the loop. Around the loop, the first failure would end the whole run and
        // leave the later items untagged.
        try {
            co_await std::move(adding);
        } catch (const std::exception &) {
            // This item keeps its tags; the others still get the tag.
        }
    }
}

QIcon dot(const QColor &color)
{
    QPixmap pixmap(12, 12);
    // A new pixmap holds undefined pixels, so it is cleared before painting; otherwise the corners
    // around the circle could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The 10 by 10 circle starts at 1, so it ends at 11 and leaves a pixel free on each side of
    // the 12-pixel square, where the smoothed edge would otherwise be cut off.
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return QIcon(pixmap);
}

} // namespace

void FileContextMenuParts::addTagsSection(QMenu *menu, const FileContextMenuContext &c)
{
    // The array's order is the order of the entries; the index goes into the tag and has nothing
    // to do with the position. Red, for example, comes first and carries 6.
    struct Colour { const char *name; int index; QColor color; };
    const Colour colours[] = {{"Red", 6, QColor(0xff3b30)},    {"Orange", 7, QColor(0xff9500)}, {"Yellow", 5, QColor(0xffcc00)},
                              {"Green", 2, QColor(0x34c759)},  {"Blue", 4, QColor(0x007aff)},   {"Purple", 3, QColor(0xaf52de)},
                              {"Gray", 1, QColor(0x8e8e93)}};
    const QList<QUrl> urls = c.urls;
    for (const Colour &colour : colours) {
        // The same Latin name serves as label and as tag name, untranslated, so the tag written
        // does not change with the language of the interface.
        const Tag tag{QString::fromLatin1(colour.name), colour.index};
        addEntry(menu, tag.name, [tag, urls] { applyTag(tag, urls); })->setIcon(dot(colour.color));
    }
    menu->addSeparator();
    QPointer<AppState> app(c.app);
    const QUrl url = c.entry.url();
    addEntry(menu, QObject::tr("Edit Tags…"), [app, url] {
        if (!app)
            return;
        // Unlike the colour entries, which tag all targets, this one narrows the selection to the
        // clicked row before the inspector is shown.
        app->setSelectedURLs({url});
        app->setInspectorVisible(true);
    });
}

namespace {

// Looks the branch up asynchronously and writes the clipboard only when there is a name; without
// one, what the user had copied before stays there. The future is a local, so the coroutine frame
// keeps it alive during the wait.
QCoro::Task<> copyBranchName(QUrl url, bool isDirectory)
{
    QFuture<std::optional<QString>> looking = GitFileActions::branchName(GitService::shared(), url, isDirectory);
    const std::optional<QString> branch = co_await WorkPool::joining(looking);
    if (branch)
        FilePasteboard::writeText(*QGuiApplication::clipboard(), *branch);
}

} // namespace

// The entries have three scopes: stage, unstage, discard and stash take all targets; diff, blame,
// history and branch name take the clicked row; the stashes, staging and commit sheets take the
// repository root. The lambdas copy what they need from the context, which is only a reference
// here, and hold the sheet state and window through QPointer because either may be destroyed
// before the click.
void FileContextMenuParts::addGitSection(QMenu *menu, const FileContextMenuContext &c, const QUrl &root)
{
    const QList<QUrl> urls = c.urls;
    const QUrl url = c.entry.url();
    const bool isDirectory = c.entry.isDirectory();
    QPointer<SheetState> sheets(c.sheets);
    QPointer<QWidget> window(c.window);
    addEntry(menu, QObject::tr("Stage"), [urls] { GitFileActions::stage(GitService::shared(), urls); });
    addEntry(menu, QObject::tr("Unstage"), [urls] { GitFileActions::unstage(GitService::shared(), urls); });
    addEntry(menu, QObject::tr("Discard Changes"), [urls, window] {
        // The section exists only inside a repository, found once when the menu was built.
        if (urls.isEmpty())
            return;
        // Discarding runs only after the alert's own button was chosen; any other way out of the
        // alert changes nothing.
        if (confirm(window, QObject::tr("Discard changes?"), GitFileActions::discardInformative(urls), QObject::tr("Discard")))
            GitFileActions::discard(GitService::shared(), urls);
    });
    addEntry(menu, QObject::tr("View Diff"), [sheets, url, root] {
        if (!sheets)
            return;
        // The three fields together describe one diff. The staged flag is written every time, so a
        // value left by an earlier diff cannot carry over to this one.
        sheets->setDiffURL(url);
        sheets->setDiffStaged(false);
        sheets->setDiffRepo(root);
    });
    addEntry(menu, QObject::tr("Blame"), [sheets, url] {
        if (sheets)
            sheets->setBlameURL(url);
    });
    addEntry(menu, QObject::tr("History"), [sheets, url] {
        if (sheets)
            sheets->setHistoryURL(url);
    });
    addEntry(menu, QObject::tr("Copy Branch Name"), [url, isDirectory] { copyBranchName(url, isDirectory); });
    // It stashes every selected item: its title says how many it takes.
    const QString stashTitle = urls.size() > 1 ? QObject::tr("Stash These Files") : QObject::tr("Stash This File");
    addEntry(menu, stashTitle, [urls] { GitFileActions::stashFiles(GitService::shared(), urls); });
    addEntry(menu, QObject::tr("Stashes…"), [sheets, root] {
        if (sheets)
            sheets->setStashRepo(root);
    });
    // The repository's staging and commit sheets.
    addEntry(menu, QObject::tr("Staging…"), [sheets, root] {
        if (sheets)
            sheets->setStagingRepo(root);
    });
    addEntry(menu, QObject::tr("Commit…"), [sheets, root] {
        if (sheets)
            sheets->setCommitRepo(root);
    });
}

namespace {

void email(const QList<QUrl> &urls)
{
    DesktopSharing::sendByEmail(urls);
}

// The original of a link, off the main thread: the link's target resolved through the codec,
// so that a name that is not UTF-8 keeps its bytes. Nothing when it cannot be resolved.
std::optional<QUrl> originalOf(const QUrl &link)
{
    // Both steps can fail: a link without a clean local path skips the resolving, and either
    // failure ends in the same empty result, for which the caller does nothing.
    const std::optional<QString> path = LocalURL::cleanPath(link);
    const std::optional<QString> target = path ? LocalURL::resolvedPath(*path) : std::nullopt;
    if (!target)
        return std::nullopt;
    return FileNameCodec::fileUrl(*target);
}

// The desktop has no sharing services by name: this picker offers what it has.
void sharingPicker(const QList<QUrl> &urls)
{
    // The picker needs a parent and a place to appear, and takes both from the window active at
    // the click; with none active, nothing is shown.
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return;
    auto *picker = new QMenu(window);
    // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
    // closes.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // When Email… in the main menu falls back to this picker because xdg-email is not installed,
    // this check fails too and only Copy is offered.
    if (!ProcessRunner::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        addEntry(picker, QObject::tr("Email…"), [urls] { email(urls); });
    addEntry(picker, QObject::tr("Copy"), [urls] { FilePasteboard::writeFiles(*QGuiApplication::clipboard(), urls, false); });
    picker->popup(window->mapToGlobal(window->rect().center()));
}

} // namespace

void FileContextMenuParts::addSendToSection(QMenu *menu, const FileContextMenuContext &c)
{
    const QList<QUrl> urls = c.urls;
    const QUrl url = c.entry.url();
    addEntry(menu, QObject::tr("Email…"), [urls] {
        // The search for the program happens at the click, so building the menu does not wait for
        // it.
        if (ProcessRunner::findExecutable(QStringLiteral("xdg-email")).isEmpty())
            sharingPicker(urls);
        else
            email(urls);
    });
    addEntry(menu, QObject::tr("Messages…"), [urls] { sharingPicker(urls); });
    addEntry(menu, DesktopTerms::text(QStringLiteral("AirDrop…")), [urls] { sharingPicker(urls); });
    addEntry(menu, QObject::tr("Save to Downloads"), [urls] {
        // An empty path means there is no Downloads folder to use, and then nothing is copied.
        const QString downloads = FileActions::downloadsFolder();
        if (!downloads.isEmpty())
            FileActions::copyInto(urls, downloads);
    });
    menu->addSeparator();
    addCopyPathEntries(menu, c);
    menu->addSeparator();
    addEntry(menu, QObject::tr("Show Original"), [url] {
        // Resolving a link reads the disk, so it runs on the I/O pool. Passing the application
        // object to then() brings the continuation back to that object's thread, where the desktop
        // can be asked to reveal the file.
        QFuture<std::optional<QUrl>> resolving = WorkPool::run(WorkPool::io(), [url] { return originalOf(url); });
        resolving.then(QApplication::instance(), [](const std::optional<QUrl> &original) {
            if (original)
                FileManagerReveal::reveal({*original});
        });
    })->setEnabled(c.entry.isSymbolicLink()); // the listing knew; nothing is read while the menu opens
    QPointer<QWidget> window(c.window);
    addEntry(menu, QObject::tr("Make Alias"), [url, window] {
        QFuture<std::optional<QString>> making = FileActions::makeAlias(url);
        // The optional carries the failure, not the result: empty means the alias was made and
        // nothing needs saying.
        making.then(QApplication::instance(), [window](const std::optional<QString> &failure) {
            if (!failure)
                return;
            // If the window closed while the alias was being made, the QPointer is null and the
            // alert simply has no parent.
            QMessageBox alert(QMessageBox::Warning, FileActions::aliasFailureTitle(), FileActions::aliasFailureTitle(),
                              QMessageBox::Ok, window);
            showPlainText(&alert, FileActions::aliasFailureTitle(), *failure);
            alert.exec();
        });
    });
}

void FileContextMenuParts::addCopyPathEntries(QMenu *menu, const FileContextMenuContext &c)
{
    const QList<QUrl> urls = c.urls;
    // Makes the action for either text form. The inner lambda holds its own copy of the targets,
    // since copyText itself is gone when this method returns. With false, Copy Path and Copy as
    // POSIX Path write the same text; only the first shows a key.
    const auto copyText = [urls](bool asURLs) {
        return [urls, asURLs] { FilePasteboard::writeText(*QGuiApplication::clipboard(), FilePasteboard::pathsText(urls, asURLs)); };
    };
    addEntry(menu, QObject::tr("Copy Path"), copyText(false), keyOf(c, FixedCommand::copyPath));
    addEntry(menu, QObject::tr("Copy as URL"), copyText(true));
    addEntry(menu, QObject::tr("Copy as POSIX Path"), copyText(false));
}

void FileContextMenuParts::addViewSection(QMenu *menu, const FileContextMenuContext &c)
{
    QPointer<FileListController> list(c.list);
    QMenu *sort = menu->addMenu(QObject::tr("Sort by"));
    // Each key comes with its own starting direction: names and kinds run upwards, while dates and
    // sizes run downwards, so the newest or largest items come first.
    const std::pair<const char *, FileListSortOrder> sorts[] = {
        {"Name", {FileListSortKey::name, FileListSortDirection::ascending}},
        {"Date Modified", {FileListSortKey::modified, FileListSortDirection::descending}},
        {"Size", {FileListSortKey::size, FileListSortDirection::descending}},
        {"Kind", {FileListSortKey::kind, FileListSortDirection::ascending}}};
    for (const auto &[title, order] : sorts) {
        addEntry(sort, QObject::tr(title), [list, order] {
            // A living list applies the order itself; without one the order is only stored in the
            // settings.
            if (list)
                list->setSortOrder(order); // writes both defaults, key first
            else
                FileListSortSettings::store(order);
        });
    }
    QMenu *view = menu->addMenu(QObject::tr("View as"));
    QPointer<AppState> app(c.app);
    for (FileViewStyle style : {FileViewStyle::icons, FileViewStyle::list, FileViewStyle::columns, FileViewStyle::listColumns}) {
        addEntry(view, title(style), [app, style] {
            if (!app)
                return;
            // The active pane is looked up at the click rather than when the menu is built, so no
            // pane pointer is kept that could dangle.
            for (PaneState *pane : app->panes()) {
                if (pane->id() == app->activePaneID()) {
                    pane->setViewStyle(style);
                    return;
                }
            }
        });
    }
    PreferencesStore &preferences = PreferencesStore::shared();
    QAction *hidden = addEntry(menu, QObject::tr("Show Hidden Files"), [] {
        PreferencesStore &store = PreferencesStore::shared();
        // Flips the stored value as it is at the click, not the check mark, which only shows the
        // value from when the menu was built.
        store.setShowHiddenFiles(!store.showHiddenFiles());
    }, keyOf(c, CommandID::toggleHidden));
    hidden->setCheckable(true);
    hidden->setChecked(preferences.showHiddenFiles());
    const QUrl url = c.entry.url();
    // Reveals the clicked row alone, even when several items are selected.
    addEntry(menu, FileManagerReveal::entryTitle(), [url] { FileManagerReveal::reveal({url}); });
}

} // namespace Pelk
